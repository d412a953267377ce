"""EXIF blocks as cameras write them, maker notes included.

A block is a TIFF structure (byte order, IFD0 with the camera's make and
model, an EXIF IFD with the exposure and the capture date, a GPS IFD) that
goes into a JPEG's APP1 segment after "Exif\\0\\0". The maker notes follow
each maker's own layout (header, byte order, where offsets count from), so
that a metadata library recognises and parses them as it would a real
camera's.
"""

import struct

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10
_SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, SRATIONAL: 8}


class Entry:
    """One IFD entry. `value` is a list of numbers, a text, bytes, or a
    callable that makes the bytes from their absolute offset (a maker note
    whose inner offsets count from the TIFF header)."""

    def __init__(self, tag, kind, value):
        self.tag, self.kind, self.value = tag, kind, value


def _pack_values(order, kind, value):
    if kind == ASCII:
        data = value.encode("latin-1") + b"\0"
        return data, len(data)
    if kind in (UNDEFINED, BYTE) and isinstance(value, (bytes, bytearray)):
        return bytes(value), len(value)
    if kind == SHORT:
        return b"".join(struct.pack(order + "H", v) for v in value), len(value)
    if kind == LONG:
        return b"".join(struct.pack(order + "I", v) for v in value), len(value)
    if kind == RATIONAL:
        return b"".join(struct.pack(order + "II", *v) for v in value), len(value)
    if kind == SRATIONAL:
        return b"".join(struct.pack(order + "ii", *v) for v in value), len(value)
    if kind in (UNDEFINED, BYTE):
        return bytes(value), len(value)
    raise ValueError(kind)


def ifd(order, entries, base, next_ifd=0, with_next=True):
    """An IFD placed at `base` (offset from the TIFF header or from whatever
    the caller's offsets count from), its long values right after it."""
    entries = sorted(entries, key=lambda e: e.tag)
    head = 2 + 12 * len(entries) + (4 if with_next else 0)
    out = bytearray(struct.pack(order + "H", len(entries)))
    extra = bytearray()
    for e in entries:
        position = base + head + len(extra)
        value = e.value(position) if callable(e.value) else e.value
        data, count = _pack_values(order, e.kind, value)
        out += struct.pack(order + "HHI", e.tag, e.kind, count)
        if len(data) <= 4:
            out += data.ljust(4, b"\0")
        else:
            out += struct.pack(order + "I", position)
            extra += data
            if len(extra) % 2:
                extra += b"\0"
    if with_next:
        out += struct.pack(order + "I", next_ifd)
    return bytes(out + extra)


def _camera_settings(order):
    return [Entry(0x0001, SHORT, [68] + [i % 7 for i in range(45)])]


def maker_note(maker, order, pad=0):
    """A callable making the maker's note at its absolute offset. `pad`
    adds an opaque block of that many bytes (large camera notes)."""
    blob = Entry(0x00F0, UNDEFINED, bytes((i * 7) & 0xFF for i in range(pad))) if pad else None

    def with_blob(entries):
        return entries + ([blob] if blob else [])

    def canon(at):  # a bare IFD, offsets from the TIFF header
        return ifd(order, with_blob(_camera_settings(order) + [
            Entry(0x0006, ASCII, "Canon EOS 5D Mark III"),
            Entry(0x0007, ASCII, "Firmware Version 1.3.4"),
            Entry(0x0010, LONG, [0x80000285]),
        ]), at)

    def nikon(at):  # "Nikon" header, then a TIFF structure of its own
        inner = b"MM\0\x2a\0\0\0\x08" + ifd(">", with_blob([
            Entry(0x0001, UNDEFINED, b"0210"),
            Entry(0x0002, SHORT, [0, 200]),
            Entry(0x0004, ASCII, "FINE"),
            Entry(0x0005, ASCII, "AUTO"),
        ]), 8)
        return b"Nikon\0\x02\x10\0\0" + inner

    def olympus(at):  # "OLYMP" header, offsets from the TIFF header
        return b"OLYMP\0\x01\0" + ifd(order, with_blob([
            Entry(0x0200, LONG, [0, 0, 0]),
            Entry(0x0207, ASCII, "D4029"),
        ]), at + 8)

    def panasonic(at):  # "Panasonic" header, no next-IFD link
        return b"Panasonic\0\0\0" + ifd(order, with_blob([
            Entry(0x0001, SHORT, [2]),
            Entry(0x0003, SHORT, [1]),
            Entry(0x0025, UNDEFINED, b"0123456789abcdef"),
        ]), at + 12, with_next=False)

    def sony(at):  # "SONY DSC" header, offsets from the TIFF header
        return b"SONY DSC \0\0\0" + ifd(order, with_blob([
            Entry(0xB020, ASCII, "Standard"),
            Entry(0xB041, SHORT, [0]),
        ]), at + 12)

    def fujifilm(at):  # always little-endian, offsets from the note's start
        return b"FUJIFILM" + struct.pack("<I", 12) + ifd("<", [
            Entry(0x0000, UNDEFINED, b"0130"),
            Entry(0x1000, ASCII, "NORMAL"),
            Entry(0x1001, SHORT, [3]),
        ] + ([blob] if blob else []), 12)

    def apple(at):  # "Apple iOS" header, big-endian, offsets from the note's start
        return b"Apple iOS\0\0\x01MM" + ifd(">", with_blob([
            Entry(0x0001, LONG, [14]),
            Entry(0x0008, SRATIONAL, [(-1, 2), (3, 4), (5, 6)]),
        ]), 14)

    return {"Canon": canon, "NIKON CORPORATION": nikon, "OLYMPUS IMAGING CORP.": olympus,
            "Panasonic": panasonic, "SONY": sony, "FUJIFILM": fujifilm, "Apple": apple}[maker]


def camera_exif(make, model, date="2021:06:19 14:32:08", offset="+02:00", orientation=1,
                maker_pad=0, thumbnail=b"", order="<", extra_exif=()):
    """A camera's EXIF block (the TIFF structure, without "Exif\\0\\0")."""
    exif_entries = [
        Entry(0x829A, RATIONAL, [(1, 250)]),
        Entry(0x829D, RATIONAL, [(28, 10)]),
        Entry(0x8827, SHORT, [200]),
        Entry(0x9000, UNDEFINED, b"0232"),
        Entry(0x9003, ASCII, date),
        Entry(0x9004, ASCII, date),
        Entry(0x920A, RATIONAL, [(35, 1)]),
        Entry(0xA434, ASCII, "EF24-70mm f/2.8L II USM"),
    ]
    if offset:
        exif_entries.append(Entry(0x9011, ASCII, offset))
    if make:
        exif_entries.append(Entry(0x927C, UNDEFINED, maker_note(make, order, maker_pad)))
    exif_entries += list(extra_exif)
    gps_entries = [
        Entry(0x0000, BYTE, b"\x02\x03\0\0"),
        Entry(0x0001, ASCII, "N"),
        Entry(0x0002, RATIONAL, [(48, 1), (51, 1), (2959, 100)]),
        Entry(0x0003, ASCII, "E"),
        Entry(0x0004, RATIONAL, [(2, 1), (17, 1), (4012, 100)]),
    ]

    def ifd0_entries(exif_at, gps_at):
        return [
            Entry(0x010F, ASCII, make or "Generic"),
            Entry(0x0110, ASCII, model),
            Entry(0x0112, SHORT, [orientation]),
            Entry(0x0132, ASCII, date),
            Entry(0x8769, LONG, [exif_at]),
            Entry(0x8825, LONG, [gps_at]),
        ]

    # IFD sizes do not depend on the offsets, so lay out once with zeros.
    ifd0_size = len(ifd(order, ifd0_entries(0, 0), 8))
    exif_at = 8 + ifd0_size
    exif_block = ifd(order, exif_entries, exif_at)
    gps_at = exif_at + len(exif_block)
    gps_block = ifd(order, gps_entries, gps_at)
    ifd1 = b""
    next_ifd = 0
    if thumbnail:
        ifd1_at = gps_at + len(gps_block)
        ifd1_entries = lambda data_at: [  # noqa: E731
            Entry(0x0103, SHORT, [6]),
            Entry(0x0201, LONG, [data_at]),
            Entry(0x0202, LONG, [len(thumbnail)]),
        ]
        size = len(ifd(order, ifd1_entries(0), ifd1_at))
        ifd1 = ifd(order, ifd1_entries(ifd1_at + size), ifd1_at) + thumbnail
        next_ifd = ifd1_at
    header = (b"II\x2a\0" if order == "<" else b"MM\0\x2a") + struct.pack(order + "I", 8)
    ifd0 = ifd(order, ifd0_entries(exif_at, gps_at), 8, next_ifd=next_ifd)
    return header + ifd0 + exif_block + gps_block + ifd1


def app1(payload):
    """A JPEG APP1 segment around a payload (marker and length included)."""
    if len(payload) + 2 > 0xFFFF:
        raise ValueError("APP1 payload too large")
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


def insert_after_soi(jpeg, segment):
    return jpeg[:2] + segment + jpeg[2:]


def with_exif(jpeg, tiff):
    return insert_after_soi(jpeg, app1(b"Exif\0\0" + tiff))
