#!/usr/bin/python3
"""Renders a corpus of real-world-like pictures and hostile variants of them
through `vortana render`, one process per picture.

Usage: render_corpus.py VORTANA [--keep DIR] [--only NAME...]
       render_corpus.py --seeds DIR   (small copies of the fixtures, as
                                       seeds for the fuzz targets' corpora)

The pictures are made here, at run time, from a generated photograph: by
ImageMagick, libjpeg's cjpeg, libheif's heif-enc and exiftool where those
are installed (scripts/setup installs them), and by exif.py for camera EXIF
blocks with each maker's own maker-note layout. A case whose tool is
missing is skipped with the reason.

Every case must end without a crash (no signal, no sanitizer report, no
hang). Then, per case:
  render  the picture must render to a JPEG;
  refuse  it must be refused, with the file named and a reason;
  peers   whatever other programs make of it decides: if a peer (djpeg,
          Pillow, ImageMagick) decodes it without complaint it must
          render, otherwise rendering or a refusal with a reason will do.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

# The helper module is imported from the source tree, which stays clean.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exif  # noqa: E402

# Real ImageMagick, not a shell stand-in that may come first on PATH.
CONVERT = "/usr/bin/convert"
TIMEOUT = 120


def have(tool):
    return os.access(tool, os.X_OK) if tool.startswith("/") else shutil.which(tool) is not None


def have_pillow():
    return subprocess.run(["/usr/bin/python3", "-c", "import PIL"], capture_output=True).returncode == 0


class Missing(Exception):
    """A tool a fixture needs is not installed."""


def run(args, **kwargs):
    tool = args[0]
    if not have(tool):
        raise Missing(tool + " is not installed")
    result = subprocess.run(args, capture_output=True, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(" ".join(map(str, args)) + ": " + result.stderr.decode(errors="replace"))
    return result.stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# -- Pictures -----------------------------------------------------------------

class Maker:
    """Makes the fixtures in a folder; `base` is a 320 × 240 photograph-like
    picture (a seeded plasma under a gradient) as a PPM."""

    def __init__(self, folder, width=320, height=240):
        self.folder = folder
        self.size = f"{width}x{height}"
        self.base = os.path.join(folder, "base.ppm")
        run([CONVERT, "-size", self.size, "-seed", "7", "plasma:orange-navy",
             "(", "-size", self.size, "gradient:white-black", ")",
             "-compose", "multiply", "-composite", "-depth", "8", self.base])

    def path(self, name):
        return os.path.join(self.folder, name)

    def convert(self, name, *options, source=None):
        out = self.path(name)
        run([CONVERT, source or self.base, *options, out])
        return read(out)

    def jpeg(self, *options):
        return self.convert("tmp.jpg", "-quality", "88", *options)

    def cjpeg(self, *options):
        return run(["cjpeg", *options, self.base])

    def exiftool(self, data, *options, suffix=".jpg"):
        tmp = self.path("exiftool-in" + suffix)
        write(tmp, data)
        run(["exiftool", "-q", "-q", "-overwrite_original", *options, tmp])
        return read(tmp)

    def heic(self, *options):
        png = self.path("heif-in.png")
        self.convert("heif-in.png", source=self.base)
        out = self.path("tmp.heic")
        run(["heif-enc", "-q", "60", *options, "-o", out, png])
        return read(out)


def camera(maker, make, model, **kwargs):
    return exif.with_exif(maker.jpeg("-strip"), exif.camera_exif(make, model, **kwargs))


def xmp_packet(body):
    return ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
            '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
            'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
            + body + '</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>').encode()


def xmp_segment(packet):
    return exif.app1(b"http://ns.adobe.com/xap/1.0/\0" + packet)


def editor_history(maker):
    """A camera photo opened in an editor and saved twice: EXIF with the maker
    note and an embedded preview kept, and an XMP history of the edits."""
    thumbnail = maker.jpeg("-strip", "-resize", "160x120")
    data = camera(maker, "NIKON CORPORATION", "NIKON D750", maker_pad=30000, thumbnail=thumbnail)
    return maker.exiftool(
        data,
        "-XMP-xmp:CreatorTool=GIMP 2.10", "-XMP-xmp:ModifyDate=2021:06:20 10:00:00+02:00",
        "-XMP-xmpMM:DocumentID=gimp:docid:gimp:1b4c1e5e-2f1d-4c8a-9c57-6b1f7f0c9e11",
        "-XMP-xmpMM:HistoryAction+=saved", "-XMP-xmpMM:HistoryChanged+=/",
        "-XMP-xmpMM:HistorySoftwareAgent+=Gimp 2.10 (Linux)",
        "-XMP-xmpMM:HistoryWhen+=2021:06:20 09:40:12+02:00",
        "-XMP-xmpMM:HistoryAction+=saved", "-XMP-xmpMM:HistoryChanged+=/metadata",
        "-XMP-xmpMM:HistorySoftwareAgent+=Gimp 2.10 (Linux)",
        "-XMP-xmpMM:HistoryWhen+=2021:06:20 10:00:00+02:00",
        "-XMP-dc:Subject+=harbour", "-XMP-dc:Subject+=evening",
        "-XMP-photoshop:DateCreated=2021:06:19 14:32:08+02:00",
        "-IPTC:Keywords+=harbour", "-IPTC:City=Lisbon")


def huge_xmp(maker):
    """An XMP description of 100 KB: more than one segment holds, so the
    writer splits it into extended XMP."""
    return maker.exiftool(camera(maker, "Canon", "Canon EOS R5"),
                          "-XMP-dc:Description<=" + description_file(maker, 100000))


def broken_xmp(maker):
    """An XMP packet with one stray byte that breaks its XML."""
    packet = xmp_packet("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Harbour</rdf:li>"
                        "</rdf:Alt></dc:title>").replace(b"<rdf:Alt>", b"<rdf:Alt>\x01<", 1)
    return exif.insert_after_soi(camera(maker, "SONY", "ILCE-7M3"), xmp_segment(packet))


def stray_bytes(maker):
    """Two stray bytes before the quantisation tables' marker."""
    data = maker.jpeg("-strip")
    at = data.index(b"\xff\xdb")
    return data[:at] + b"\x00\x00" + data[at:]


def truncated(data, fraction):
    return data[: int(len(data) * fraction)]


def trailing_garbage(maker):
    return maker.jpeg("-strip") + b"\0" * 64 + b"trailing data a camera left behind"


def png_claiming(width, height):
    """A PNG whose header declares a huge size, with valid CRCs."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    idat = zlib.compress(b"\0" * 64)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def jpeg_claiming(maker, width, height):
    """A JPEG whose frame header declares another size than its data holds."""
    data = bytearray(maker.jpeg("-strip"))
    sof = data.index(b"\xff\xc0")
    data[sof + 5:sof + 9] = struct.pack(">HH", height, width)
    return bytes(data)


def description_file(maker, size):
    """A file of `size` bytes of text, for exiftool to read a tag from."""
    path = maker.path("description.txt")
    write(path, (b"long text " * (size // 10 + 1))[:size])
    return path


def png_text_xmp(maker, size):
    """A PNG with an iTXt XMP packet of about `size` bytes."""
    data = maker.convert("tmp.png", "-strip")
    return maker.exiftool(data, "-XMP-dc:Description<=" + description_file(maker, size), suffix=".png")


def full_segment_xmp(maker):
    """An XMP packet that nearly fills its one segment (64 KB): written back
    with the writer's padding it no longer fits."""
    room = 65533 - len(b"http://ns.adobe.com/xap/1.0/\0") - 400
    packet = xmp_packet("<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>" + "long text " * (room // 10)
                        + "</rdf:li></rdf:Alt></dc:description>")
    return exif.insert_after_soi(camera(maker, "FUJIFILM", "X-T30"), xmp_segment(packet))


def png_with_camera_exif(maker):
    """A PNG carrying a camera's EXIF (eXIf chunk), copied over by exiftool."""
    source = maker.path("camera-source.jpg")
    write(source, camera(maker, "Panasonic", "DMC-GX80", orientation=6))
    return maker.exiftool(png(maker), "-tagsfromfile", source, "-exif:all", suffix=".png")


def heic_with_exif(maker):
    source = maker.path("camera-source.jpg")
    write(source, camera(maker, "Apple", "iPhone 12"))
    return maker.exiftool(maker.heic(), "-tagsfromfile", source, "-exif:all", suffix=".heic")


def png(maker, *options, kind="PNG"):
    """ImageMagick's PNG of the photograph; `kind` picks its sample layout
    (PNG8 palette, PNG24/PNG32, PNG48/PNG64 16-bit)."""
    out = maker.path("tmp.png")
    run([CONVERT, maker.base, *options, kind + ":" + out])
    return read(out)


def corrupt_exif(maker):
    """An EXIF block whose EXIF IFD pointer points far past its end."""
    tiff = bytearray(exif.camera_exif("Canon", "Canon EOS 80D"))
    tag = tiff.index(struct.pack("<HH", 0x8769, 4))
    tiff[tag + 8:tag + 12] = struct.pack("<I", 0x7FFFFFF0)
    return exif.with_exif(maker.jpeg("-strip"), bytes(tiff))


def exif_ifd_loop(maker):
    """IFD0's next-IFD link points back at IFD0."""
    tiff = bytearray(exif.camera_exif("Canon", "Canon EOS 80D"))
    count = struct.unpack_from("<H", tiff, 8)[0]
    struct.pack_into("<I", tiff, 8 + 2 + 12 * count, 8)
    return exif.with_exif(maker.jpeg("-strip"), bytes(tiff))


def many_segments(maker):
    """Hundreds of small APP segments before the picture, as some tools
    leave behind."""
    data = maker.jpeg("-strip")
    segments = b"".join(b"\xff\xe9" + struct.pack(">H", 18) + b"vendor block %03d" % i for i in range(400))
    return exif.insert_after_soi(data, segments)


# -- The table ------------------------------------------------------------------

RENDER, REFUSE, PEERS = "render", "refuse", "peers"


def cases():
    makers = [("Canon", "Canon EOS 5D Mark III"), ("NIKON CORPORATION", "NIKON D750"),
              ("OLYMPUS IMAGING CORP.", "E-M10MarkII"), ("Panasonic", "DMC-GX80"),
              ("SONY", "ILCE-7M3"), ("FUJIFILM", "X-T30"), ("Apple", "iPhone 12")]
    table = []
    for make, model in makers:
        short = make.split()[0].lower()
        table.append((f"camera-{short}.jpg", lambda m, a=make, b=model: camera(m, a, b), RENDER))
    table += [
        ("camera-canon-bigendian.jpg", lambda m: camera(m, "Canon", "Canon EOS 6D", order=">"), RENDER),
        ("camera-large-makernote.jpg",
         lambda m: camera(m, "Canon", "Canon EOS R5", maker_pad=41000,
                          thumbnail=m.jpeg("-strip", "-resize", "160x120")), RENDER),
        ("editor-xmp-history.jpg", editor_history, RENDER),
        ("cmyk.jpg", lambda m: m.jpeg("-colorspace", "CMYK"), RENDER),
        ("grey.jpg", lambda m: m.jpeg("-colorspace", "Gray"), RENDER),
        ("progressive.jpg", lambda m: m.jpeg("-interlace", "JPEG"), RENDER),
        ("subsampled-422.jpg", lambda m: m.jpeg("-sampling-factor", "2x1"), RENDER),
        ("full-chroma-444.jpg", lambda m: m.jpeg("-sampling-factor", "1x1"), RENDER),
        ("arithmetic.jpg", lambda m: m.cjpeg("-arithmetic"), RENDER),
        ("restart-markers.jpg", lambda m: m.cjpeg("-restart", "1"), RENDER),
        ("many-app-segments.jpg", many_segments, RENDER),
        ("trailing-garbage.jpg", trailing_garbage, RENDER),
        ("huge-xmp-extended.jpg", huge_xmp, RENDER),
        ("broken-xmp.jpg", broken_xmp, RENDER),
        ("xmp-filling-its-segment.jpg", full_segment_xmp, RENDER),
        ("stray-bytes.jpg", stray_bytes, RENDER),
        ("corrupt-exif-pointer.jpg", corrupt_exif, RENDER),
        ("exif-ifd-loop.jpg", exif_ifd_loop, RENDER),
        ("date-unset-clock.jpg", lambda m: camera(m, "Canon", "Canon EOS 80D", date="0000:00:00 00:00:00"),
         RENDER),
        ("date-out-of-range.jpg", lambda m: camera(m, "Canon", "Canon EOS 80D", date="2019:13:45 25:61:61",
                                                  offset="+99:99"), RENDER),
        ("date-far-future.jpg", lambda m: camera(m, "Canon", "Canon EOS 80D", date="9999:12:31 23:59:59"),
         RENDER),
        ("truncated-half.jpg", lambda m: truncated(m.jpeg("-strip"), 0.5), REFUSE),
        ("truncated-header.jpg", lambda m: truncated(m.jpeg("-strip"), 0.02), REFUSE),
        ("truncated-progressive.jpg", lambda m: truncated(m.jpeg("-interlace", "JPEG"), 0.6), PEERS),
        ("no-end-marker.jpg", lambda m: m.jpeg("-strip")[:-2], PEERS),
        ("claims-huge-size.jpg", lambda m: jpeg_claiming(m, 60000, 60000), REFUSE),
        ("claims-more-rows-than-it-holds.jpg", lambda m: jpeg_claiming(m, 320, 480), REFUSE),
        ("palette.png", lambda m: png(m, "-colors", "64", kind="PNG8"), RENDER),
        ("palette-transparent.png",
         lambda m: png(m, "-fuzz", "20%", "-transparent", "navy", "-colors", "32", kind="PNG8"), RENDER),
        ("rgb16-no-gamma.png",
         lambda m: png(m, "-define", "png:exclude-chunks=gAMA,cHRM,sRGB,bKGD,tIME,tEXt,zTXt", kind="PNG48"),
         RENDER),
        ("rgb16-gamma.png", lambda m: png(m, kind="PNG48"), RENDER),
        ("rgba16.png", lambda m: png(m, "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", kind="PNG64"),
         RENDER),
        ("interlaced.png", lambda m: png(m, "-interlace", "PNG"), RENDER),
        ("grey-1bit.png", lambda m: png(m, "-colorspace", "Gray", "-threshold", "50%", "-depth", "1"),
         RENDER),
        ("grey-alpha.png", lambda m: png(m, "-colorspace", "Gray", "-alpha", "set", "-channel", "A",
                                         "-evaluate", "set", "50%", kind="PNG32"), RENDER),
        ("xmp-itxt-200k.png", lambda m: png_text_xmp(m, 200000), RENDER),
        ("truncated.png", lambda m: truncated(png(m), 0.6), REFUSE),
        ("claims-huge-size.png", lambda m: png_claiming(200000, 200000), REFUSE),
        ("camera-exif.png", png_with_camera_exif, RENDER),
        ("photo.heic", lambda m: m.heic(), RENDER),
        ("photo-camera-exif.heic", heic_with_exif, RENDER),
        ("photo.avif", lambda m: m.heic("-A"), RENDER),
        ("truncated.heic", lambda m: truncated(m.heic(), 0.5), PEERS),
        ("photo.webp", lambda m: m.convert("tmp.webp", "-quality", "80"), RENDER),
        ("lossless-alpha.webp", lambda m: m.convert("tmp.webp", "-alpha", "set", "-channel", "A", "-evaluate",
                                                    "set", "70%", "-define", "webp:lossless=true"), RENDER),
        ("truncated.webp", lambda m: truncated(m.convert("tmp.webp", "-quality", "80"), 0.5), PEERS),
        ("photo-lzw.tiff", lambda m: m.convert("tmp.tiff", "-compress", "LZW"), RENDER),
        ("rgb16-zip.tiff", lambda m: m.convert("tmp.tiff", "-depth", "16", "-compress", "Zip"), RENDER),
        ("cmyk.tiff", lambda m: m.convert("tmp.tiff", "-colorspace", "CMYK"), RENDER),
        ("truncated.tiff", lambda m: truncated(m.convert("tmp.tiff", "-compress", "LZW"), 0.5), PEERS),
        ("not-a-picture.jpg", lambda m: b"This is a text file named like a picture.\n", REFUSE),
        ("empty.jpg", lambda m: b"", REFUSE),
    ]
    for value in range(1, 9):
        table.append((f"orientation-{value}.jpg",
                      lambda m, v=value: camera(m, "Canon", "Canon EOS 80D", orientation=v), RENDER))
    for value in (0, 9, 65535):
        table.append((f"orientation-invalid-{value}.jpg",
                      lambda m, v=value: camera(m, "Canon", "Canon EOS 80D", orientation=v), RENDER))
    return table


# -- Peers ----------------------------------------------------------------------

def peers_open(path):
    """The peers that decode the file without an error or a warning."""
    names = []
    with open(path, "rb") as f:
        head = f.read(3)
    if head == b"\xff\xd8\xff" and have("djpeg"):
        # For JPEGs libjpeg's own tool decides, as the others fill data that
        # ends early in silently: it opens the picture when it decodes it
        # without a warning, or with warnings only about stray bytes between
        # segments, which cost no picture data.
        result = subprocess.run(["djpeg", "-outfile", os.devnull, path], capture_output=True)
        warnings = [line for line in result.stderr.decode(errors="replace").splitlines()
                    if "extraneous bytes before marker" not in line]
        return ["djpeg"] if result.returncode == 0 or (result.returncode == 2 and not warnings) else []
    if have_pillow():
        script = ("import sys, warnings\nwarnings.simplefilter('error')\nfrom PIL import Image\n"
                  "Image.open(sys.argv[1]).load()\n")
        if subprocess.run(["/usr/bin/python3", "-c", script, path], capture_output=True).returncode == 0:
            names.append("Pillow")
    if have(CONVERT):
        result = subprocess.run([CONVERT, path + "[0]", "ppm:" + os.devnull], capture_output=True)
        if result.returncode == 0 and not result.stderr.strip():
            names.append("ImageMagick")
    return names


# -- Rendering --------------------------------------------------------------------

def render(vortana, path, out):
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    try:
        result = subprocess.run([vortana, "render", path, "-o", out, "--dust", "3"], capture_output=True,
                                timeout=TIMEOUT, env=env)
    except subprocess.TimeoutExpired:
        return None, f"no answer after {TIMEOUT} s"
    return result.returncode, result.stderr.decode(errors="replace")


def valid_jpeg(path):
    if not os.path.exists(path):
        return False
    data = read(path)
    return data[:3] == b"\xff\xd8\xff" and data.rstrip(b"\0")[-2:] == b"\xff\xd9" and len(data) > 1000


def check(vortana, folder, name, expect, data):
    """The verdict on one picture: (failure or None, outcome, detail)."""
    path = os.path.join(folder, name)
    write(path, data)
    out = os.path.join(folder, "out-" + name + ".jpg")
    code, err = render(vortana, path, out)
    sanitizer = "Sanitizer" in err or "runtime error:" in err
    if code is None or code < 0 or code > 2 or sanitizer:
        return "crashed or hung", "crashed", (err.strip().splitlines() or ["exit %s" % code])[-1]
    if code == 0:
        if not valid_jpeg(out):
            return "reported success without a valid JPEG", "rendered", ""
        outcome, detail = "rendered", ""
    else:
        # "vortana render: FILE: REASON", FILE the picture or its output.
        lines = [line[len("vortana render: "):] for line in err.splitlines()
                 if line.startswith("vortana render: ")]
        named = [(line, f) for line in lines for f in (path, out) if line.startswith(f + ": ")]
        reason = named[0][0][len(named[0][1]) + 2:].strip() if named else ""
        if not reason or reason == "cannot encode the picture":
            return "refused without naming the file and a reason", "refused", " / ".join(lines) or err.strip()
        outcome, detail = "refused", reason
    if expect == RENDER and outcome != "rendered":
        return "peers open it, it must render", outcome, detail
    if expect == REFUSE and outcome != "refused":
        return "it must be refused", outcome, detail
    if expect == PEERS and outcome != "rendered":
        opened = peers_open(path)
        if opened:
            return "refused, but " + ", ".join(opened) + " open it", outcome, detail
    return None, outcome, detail


def make_seeds(folder):
    """Writes each fixture made from a 32 × 24 photograph into the corpus
    folder of the fuzz target for its format (jpeg, png, heif, webp, tiff) and those
    with metadata into metadata/ as well, leaving out the large ones."""
    work = tempfile.mkdtemp(prefix="vortana-seeds-")
    try:
        maker = Maker(work, 32, 24)
        for name, make, _ in cases():
            try:
                data = make(maker)
            except (Missing, RuntimeError, ValueError) as problem:
                print(f"{name}: not made ({problem})")
                continue
            # One of the orientations and of each large picture is enough.
            if not data or len(data) > 6000 or name.startswith("orientation-") and name not in (
                    "orientation-6.jpg", "orientation-invalid-9.jpg"):
                continue
            if data[:3] == b"\xff\xd8\xff":
                kind = "jpeg"
            elif data[:4] == b"\x89PNG":
                kind = "png"
            elif data[4:8] == b"ftyp":
                kind = "heif"
            elif data[:4] == b"RIFF":
                kind = "webp"
            elif data[:4] in (b"II*\0", b"MM\0*"):
                kind = "tiff"
            else:
                continue
            # Dates only matter to the metadata.
            targets = [] if name.startswith("date-") else [kind]
            if kind in ("jpeg", "png") and any(m in data for m in (b"Exif\0\0", b"eXIf", b"http://ns.adobe.com", b"8BIM")):
                targets.append("metadata")
            for target in targets:
                os.makedirs(os.path.join(folder, target), exist_ok=True)
                write(os.path.join(folder, target, name), data)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    if args[0] == "--seeds":
        return make_seeds(args[1])
    vortana = os.path.abspath(args[0])
    keep = args[args.index("--keep") + 1] if "--keep" in args else None
    only = set(args[args.index("--only") + 1:]) if "--only" in args else None
    folder = keep or tempfile.mkdtemp(prefix="vortana-corpus-")
    os.makedirs(folder, exist_ok=True)
    try:
        maker = Maker(folder)
    except Missing as missing:
        print(f"SKIP: every case: {missing}")
        print("0 passed, 0 failed, 0 skipped")
        return 0
    passed = failed = skipped = 0
    tally = {"tried": 0, "rendered": 0, "refused": 0, "crashed": 0}
    try:
        for name, make, expect in cases():
            if only and name not in only:
                continue
            try:
                data = make(maker)
            except Missing as missing:
                print(f"SKIP {name}: {missing}")
                skipped += 1
                continue
            problem, outcome, detail = check(vortana, folder, name, expect, data)
            tally["tried"] += 1
            tally[outcome] += 1
            # The expectations rest on the fixtures: a picture that must render
            # is one a peer opens, one that must be refused is one none opens.
            if expect in (RENDER, REFUSE) and (have_pillow() or have(CONVERT)):
                opened = peers_open(os.path.join(folder, name))
                if expect == RENDER and not opened:
                    problem = "fixture error: no peer opens this picture"
                if expect == REFUSE and opened:
                    problem = "fixture error: " + ", ".join(opened) + " open this picture"
            line = f"{name}: {outcome}" + (f" ({detail})" if detail else "")
            if problem:
                print(f"FAIL {line}: {problem}")
                failed += 1
            else:
                print(f"ok   {line}")
                passed += 1
    finally:
        if not keep:
            shutil.rmtree(folder, ignore_errors=True)
    print(f"corpus: {tally['tried']} tried, {tally['rendered']} rendered, {tally['refused']} refused with a "
          f"reason, {tally['crashed']} crashed")
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
