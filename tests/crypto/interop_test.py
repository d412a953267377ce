#!/usr/bin/python3
"""Checks the container format against an independent implementation made
of Python's hashlib/hmac and the `openssl enc` command:

  interop_test.py VORTANA_BINARY

1. messages made here decrypt with `vortana decrypt` (version 3, and version 2
   with a non-ASCII password, whose keys use only the first L UTF-8 bytes,
   L = its UTF-16 length);
2. messages from `vortana encrypt` verify and decrypt here;
3. a damaged message is refused with "HMAC Mismatch" and leaves no output.
"""
import hashlib
import hmac
import os
import subprocess
import sys
import tempfile

VORTANA = sys.argv[1]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def openssl_cbc(data, key, iv, decrypt=False):
    args = ["openssl", "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex()]
    if decrypt:
        args.append("-d")
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def password_bytes(password, version):
    raw = password.encode("utf-8")
    if version == 2:
        raw = raw[: len(password.encode("utf-16-le")) // 2]
    return raw


def make_message(plaintext, password, version=3):
    enc_salt, hmac_salt, iv = os.urandom(8), os.urandom(8), os.urandom(16)
    pw = password_bytes(password, version)
    enc_key = hashlib.pbkdf2_hmac("sha1", pw, enc_salt, 10000, 32)
    hmac_key = hashlib.pbkdf2_hmac("sha1", pw, hmac_salt, 10000, 32)
    body = bytes([version, 1]) + enc_salt + hmac_salt + iv + openssl_cbc(plaintext, enc_key, iv)
    return body + hmac.new(hmac_key, body, hashlib.sha256).digest()


def read_message(message, password):
    version, options = message[0], message[1]
    enc_salt, hmac_salt, iv = message[2:10], message[10:18], message[18:34]
    pw = password_bytes(password, version)
    hmac_key = hashlib.pbkdf2_hmac("sha1", pw, hmac_salt, 10000, 32)
    tag = hmac.new(hmac_key, message[:-32], hashlib.sha256).digest()
    if not hmac.compare_digest(tag, message[-32:]):
        return None
    enc_key = hashlib.pbkdf2_hmac("sha1", pw, enc_salt, 10000, 32)
    return version, options, openssl_cbc(message[34:-32], enc_key, iv, decrypt=True)


def run(*args):
    return subprocess.run([VORTANA, *args], capture_output=True, text=True)


with tempfile.TemporaryDirectory() as work:
    def path(name):
        return os.path.join(work, name)

    plaintext = os.urandom(5000)
    with open(path("plain"), "wb") as f:
        f.write(plaintext)

    for version, password in [(3, "qemt4!"), (2, "caf\u00e9 cr\u00e8me"), (3, "\U0001F39E film")]:
        with open(path("in.vor"), "wb") as f:
            f.write(make_message(plaintext, password, version))
        r = run("decrypt", "--overwrite", "--password", password, path("in.vor"), path("out"))
        ok = r.returncode == 0 and open(path("out"), "rb").read() == plaintext
        check(ok, f"python-made version {version} message ({password!r}) decrypts: {r.stderr.strip()}")

    with open(path("pw"), "w") as f:
        f.write("qemt4!\n")
    r = run("encrypt", "--password-file", path("pw"), path("plain"), path("ours.vor"))
    check(r.returncode == 0, "vortana encrypt with a password file")
    message = open(path("ours.vor"), "rb").read()
    check(len(message) == 66 + 16 * (len(plaintext) // 16 + 1), "message size 66 + 16 * (P // 16 + 1)")
    result = read_message(message, "qemt4!")
    check(result is not None and result[0] == 3 and result[1] == 1, "tag verifies here; version 3, options 1")
    check(result is not None and result[2] == plaintext, "openssl enc -d recovers the plaintext")

    # Outputs never replace the input, nor an existing file unless asked.
    r = run("decrypt", "--overwrite", "--password", "qemt4!", path("ours.vor"), path("ours.vor"))
    check(r.returncode == 1 and open(path("ours.vor"), "rb").read() == message,
          "decrypting a message onto itself is refused and the message kept")
    r = run("encrypt", "--password", "qemt4!", path("plain"), path("ours.vor"))
    check(r.returncode == 1 and "already exists" in r.stderr and open(path("ours.vor"), "rb").read() == message,
          "an existing output is kept without --overwrite")

    open(path("empty"), "wb").close()
    run("encrypt", "--password", "qemt4!", path("empty"), path("empty.vor"))
    check(os.path.getsize(path("empty.vor")) == 82, "an empty input gives 82 bytes")

    damaged = bytearray(message)
    damaged[40] ^= 1
    with open(path("damaged.vor"), "wb") as f:
        f.write(damaged)
    r = run("decrypt", "--password", "qemt4!", path("damaged.vor"), path("never"))
    check(r.returncode != 0 and "HMAC Mismatch" in r.stderr and not os.path.exists(path("never")),
          "a damaged message: HMAC Mismatch, no output file")
    r = run("decrypt", "--password", "wrong", path("ours.vor"), path("never"))
    check(r.returncode != 0 and "HMAC Mismatch" in r.stderr, "a wrong password: HMAC Mismatch")
    damaged[0] = 7
    with open(path("damaged.vor"), "wb") as f:
        f.write(damaged)
    r = run("decrypt", "--password", "qemt4!", path("damaged.vor"), path("never"))
    check(r.returncode != 0 and "Unknown header" in r.stderr, "version 7: Unknown header")
    with open(path("short.vor"), "wb") as f:
        f.write(message[:20])
    r = run("decrypt", "--password", "qemt4!", path("short.vor"), path("never"))
    check(r.returncode != 0 and "header" in r.stderr and not os.path.exists(path("never")),
          "a message cut inside its header: said on stderr, no output")

sys.exit(1 if failures else 0)
