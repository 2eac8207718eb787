#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target (the files named seed-* in its corpus folder).

Each format gets seeds built for it: well-formed inputs that reach deep into the reader, and inputs
whose counts, lengths, references and offsets sit at the bounds where arithmetic wraps or a size
stops fitting (2^31, 2^32, 2^63, 2^64-1 and their neighbours). The output is the same on every run,
so the seeds can be made again and checked: --check compares what is committed with what this
script makes (the ctest fuzz_seeds_current) and changes nothing.

Other files in a corpus folder (what a fuzzer run kept, and its findings, crash-*) are left alone.
The property-list corpus (fuzz/foundation/corpus/plist) is made by its own generator,
fuzz/foundation/make-plist-corpus; --check compares its seeds too.
"""

import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The bounds every count, length and offset is tried at.
BOUNDS = {
    "2p31": 2**31,
    "2p32": 2**32,
    "2p63": 2**63,
    "2p64m1": 2**64 - 1,
}


def u16(n):
    return struct.pack("<H", n & 0xFFFF)


def u32(n):
    return struct.pack("<I", n & 0xFFFFFFFF)


def u64(n):
    return struct.pack("<Q", n & 0xFFFFFFFFFFFFFFFF)


def be16(n):
    return struct.pack(">H", n & 0xFFFF)


def be32(n):
    return struct.pack(">I", n & 0xFFFFFFFF)


# ---------------------------------------------------------------------------------------------
# ZIP archives, written field by field so that any field can lie.

class Entry:
    def __init__(self, name, data=b"", method=0, **lies):
        self.name = name.encode() if isinstance(name, str) else name
        self.data = data
        self.method = method
        # What the headers declare instead of the truth: size, csize, crc, offset (the local header's,
        # in the central directory), extra (bytes), unix_mode, name_length, extra_length.
        self.lies = lies


def zip_archive(entries, count=None, cd_size=None, cd_offset=None, zip64=None, comment=b""):
    """A ZIP of the entries. count, cd_size and cd_offset override the end record; zip64 (a dict
    with any of count, cd_size, cd_offset, record_offset) adds a ZIP64 end record and locator and
    puts 0xFFFF / 0xFFFFFFFF in the plain end record."""
    out = b""
    central = b""
    for entry in entries:
        body = zlib.compress(entry.data, 9)[2:-4] if entry.method == 8 else entry.data
        lies = entry.lies
        crc = lies.get("crc", zlib.crc32(entry.data))
        size = lies.get("size", len(entry.data))
        csize = lies.get("csize", len(body))
        extra = lies.get("extra", b"")
        # Sizes past 32 bits go into a ZIP64 extra field, as the format has it.
        big = {}
        for key, value in (("size", size), ("csize", csize)):
            if value >= 0xFFFFFFFF:
                big[key] = value
        offset = lies.get("offset", len(out))
        if offset >= 0xFFFFFFFF:
            big["offset"] = offset
        if big:
            fields = b""
            for key in ("size", "csize", "offset"):
                if key in big:
                    fields += u64(big[key])
            extra = u16(0x0001) + u16(len(fields)) + fields + extra
        name_length = lies.get("name_length", len(entry.name))
        extra_length = lies.get("extra_length", len(extra))
        flags = 0x0800  # names are UTF-8
        local = (u32(0x04034B50) + u16(45 if big else 20) + u16(flags) + u16(entry.method) + u16(0) + u16(0x21)
                 + u32(crc) + u32(min(csize, 0xFFFFFFFF)) + u32(min(size, 0xFFFFFFFF))
                 + u16(name_length) + u16(extra_length) + entry.name + extra)
        mode = lies.get("unix_mode", 0o100644)
        central += (u32(0x02014B50) + u16(3 << 8 | 45) + u16(45 if big else 20) + u16(flags) + u16(entry.method)
                    + u16(0) + u16(0x21) + u32(crc) + u32(min(csize, 0xFFFFFFFF)) + u32(min(size, 0xFFFFFFFF))
                    + u16(name_length) + u16(extra_length) + u16(0) + u16(0) + u16(0) + u32(mode << 16)
                    + u32(min(offset, 0xFFFFFFFF)) + entry.name + extra)
        out += local + body
    directory_offset = len(out)
    out += central
    real = {"count": len(entries), "cd_size": len(central), "cd_offset": directory_offset}
    if zip64 is not None:
        values = dict(real)
        values.update(zip64)
        record_offset = len(out)
        out += (u32(0x06064B50) + u64(44) + u16(3 << 8 | 45) + u16(45) + u32(0) + u32(0)
                + u64(values["count"]) + u64(values["count"]) + u64(values["cd_size"]) + u64(values["cd_offset"]))
        out += u32(0x07064B50) + u32(0) + u64(zip64.get("record_offset", record_offset)) + u32(1)
        count, cd_size, cd_offset = 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF
    else:
        count = real["count"] if count is None else count
        cd_size = real["cd_size"] if cd_size is None else cd_size
        cd_offset = real["cd_offset"] if cd_offset is None else cd_offset
    out += (u32(0x06054B50) + u16(0) + u16(0) + u16(count) + u16(count) + u32(cd_size) + u32(cd_offset)
            + u16(len(comment)) + comment)
    return out


def archive_seeds():
    hello = Entry("a.txt", b"hello, world\n")
    text = b"the quick brown fox jumps over the lazy dog\n" * 4
    seeds = {
        "plain.zip": zip_archive([hello]),
        "deflated-two.zip": zip_archive([Entry("a.txt", text, 8), Entry("b.txt", b"b")]),
        "empty.zip": zip_archive([]),
        "comment.zip": zip_archive([hello], comment=b"c" * 200),
        # Entries as the directory names them.
        "dot-dot.zip": zip_archive([Entry("../escape.txt", b"x")]),
        "absolute.zip": zip_archive([Entry("/etc/escape", b"x")]),
        "backslash.zip": zip_archive([Entry("a\\b.txt", b"x")]),
        "zero-byte-name.zip": zip_archive([Entry(b"a\x00b.txt", b"x")]),
        "control-name.zip": zip_archive([Entry(b"a\x1bb.txt", b"x")]),
        "link.zip": zip_archive([Entry("link", b"/etc/passwd", unix_mode=0o120777)]),
        "folder.zip": zip_archive([Entry("folder/", b"", unix_mode=0o040755)]),
        "same-name-twice.zip": zip_archive([Entry("a.txt", b"first"), Entry("a.txt", b"second")]),
        # Sizes that lie: fewer bytes declared than inflate, more than there are, a bad checksum.
        "inflates-past-declared.zip": zip_archive([Entry("a.txt", b"\0" * 65536, 8, size=10)]),
        "declares-more.zip": zip_archive([Entry("a.txt", b"abc", 0, size=1000, csize=1000)]),
        "bad-crc.zip": zip_archive([Entry("a.txt", b"abc", crc=0)]),
        # Lengths in a central header that run past the directory.
        "name-length-65535.zip": zip_archive([Entry("a.txt", b"x", name_length=0xFFFF)]),
        "extra-length-65535.zip": zip_archive([Entry("a.txt", b"x", extra_length=0xFFFF)]),
        "zip64-extra-short.zip": zip_archive([Entry("a.txt", b"x", extra=u16(0x0001) + u16(24) + u64(1))]),
        # The plain end record's count and directory at their bounds.
        "count-65535.zip": zip_archive([hello], count=0xFFFF),
        "directory-size-4g.zip": zip_archive([hello], cd_size=0xFFFFFFFE),
        "directory-offset-4g.zip": zip_archive([hello], cd_offset=0xFFFFFFFE),
        "directory-size-zero.zip": zip_archive([hello], cd_size=0),
    }
    for bound, value in BOUNDS.items():
        # The ZIP64 end record's entry count, directory size and offset, and the locator's offset.
        seeds["zip64-count-%s.zip" % bound] = zip_archive([hello], zip64={"count": value})
        seeds["zip64-directory-size-%s.zip" % bound] = zip_archive([hello], zip64={"cd_size": value})
        seeds["zip64-directory-offset-%s.zip" % bound] = zip_archive([hello], zip64={"cd_offset": value})
        seeds["zip64-record-offset-%s.zip" % bound] = zip_archive([hello], zip64={"record_offset": value})
        # An entry's sizes and local header offset in a ZIP64 extra field.
        seeds["entry-size-%s.zip" % bound] = zip_archive([Entry("a.txt", b"abc", size=value)])
        seeds["entry-compressed-size-%s.zip" % bound] = zip_archive([Entry("a.txt", b"abc", csize=value)])
        seeds["entry-offset-%s.zip" % bound] = zip_archive([Entry("a.txt", b"abc", offset=value)])
    seeds["zip64-plain.zip"] = zip_archive([hello], zip64={})
    return seeds


# ---------------------------------------------------------------------------------------------
# Binary property lists, object by object, with any count, reference or offset.

def bplist_int(value, width):
    """An integer object of 1, 2, 4 or 8 bytes."""
    power = {1: 0, 2: 1, 4: 2, 8: 3}[width]
    return bytes([0x10 | power]) + value.to_bytes(width, "big", signed=False)


def bplist_marker(kind, count, width=None):
    """A marker of a kind (0x5 ASCII text, 0x6 UTF-16 text, 0x4 data, 0xA array, 0xD dictionary)
    with its count inline, or in a following integer of `width` bytes."""
    if width is None and count < 15:
        return bytes([kind << 4 | count])
    return bytes([kind << 4 | 0xF]) + bplist_int(count, width or 8)


def bplist_ascii(text):
    return bplist_marker(0x5, len(text), 1 if len(text) >= 15 else None) + text


def bplist(objects, ref_size=1, offset_size=1, num_objects=None, top=0, table_offset=None, offsets=None):
    out = b"bplist00"
    real_offsets = []
    for obj in objects:
        real_offsets.append(len(out))
        out += obj
    table_at = len(out)
    for offset in (offsets if offsets is not None else real_offsets):
        out += offset.to_bytes(offset_size, "big")
    out += bytes(6) + bytes([offset_size, ref_size])
    out += struct.pack(">QQQ", len(objects) if num_objects is None else num_objects, top,
                       table_at if table_offset is None else table_offset)
    return out


def bplist_bound_seeds():
    """Lists whose counts, references and offsets sit at the bounds: the list a shared file, the
    stored settings or a journal may be."""
    seeds = {}
    key = bplist_ascii(b"ShareManagerAsanaNameKey")
    value = bplist_ascii(b"Tree")
    for bound, count in list(BOUNDS.items()) + [("2p63p1", 2**63 + 1), ("2p63p2", 2**63 + 2)]:
        for width in (4, 8) if count < 2**32 else (8,):
            suffix = "%s-%dbyte" % (bound, width)
            # A dictionary or an array declaring that many members, with one pair of references.
            seeds["dictionary-count-" + suffix] = bplist([bplist_marker(0xD, count, width) + b"\x01\x02", key, value])
            seeds["array-count-" + suffix] = bplist([bplist_marker(0xA, count, width) + b"\x01", value])
            seeds["ascii-length-" + suffix] = bplist([bplist_marker(0x5, count, width) + b"abc"])
            seeds["utf16-length-" + suffix] = bplist([bplist_marker(0x6, count, width) + b"\x00a"])
            seeds["data-length-" + suffix] = bplist([bplist_marker(0x4, count, width) + b"abc"])
    for bound, number in BOUNDS.items():
        one = [bplist_marker(0xA, 1) + b"\x01", value]
        seeds["object-count-" + bound] = bplist(one, num_objects=number)
        seeds["top-object-" + bound] = bplist(one, top=number)
        seeds["table-offset-" + bound] = bplist(one, table_offset=number)
        seeds["object-offset-" + bound] = bplist(one, offset_size=8, offsets=[8, number])
        seeds["reference-" + bound] = bplist([bplist_marker(0xA, 1) + number.to_bytes(8, "big"), value], ref_size=8)
    # References and offsets of every width, and a count of 1-, 2-, 4- and 8-byte integers.
    for width in (1, 2, 4, 8):
        seeds["widths-%d" % width] = bplist([bplist_marker(0xA, 1, width) + (1).to_bytes(width, "big"), value],
                                            ref_size=width, offset_size=width)
    return seeds


def xml_plist(body):
    return (b'<?xml version="1.0" encoding="UTF-8"?>\n'
            b'<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            b'<plist version="1.0">\n' + body + b"\n</plist>\n")


# ---------------------------------------------------------------------------------------------
# Shared files: archives holding an asana list, a program list and the asanas' media.

UUID_A = "7A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"
UUID_P = "D00D0000-1234-4567-89AB-CDEF01234567"


def asana_record(identifier=UUID_A, level=b"<integer>1</integer>", position=b"<integer>2</integer>", name=b"Tree"):
    return (b"<dict><key>ShareManagerAsanaIdentifierKey</key><string>" + identifier.encode() + b"</string>"
            b"<key>ShareManagerAsanaNameKey</key><string>" + name + b"</string>"
            b"<key>ShareManagerAsanaLevelKey</key>" + level +
            b"<key>ShareManagerAsanaPositionTypeKey</key>" + position + b"</dict>")


def program_record(duration=b"<integer>60</integer>", breaths=b"<integer>3</integer>", pose=UUID_A):
    return xml_plist(
        b"<dict><key>ShareManagerProgramIdentifierKey</key><string>" + UUID_P.encode() + b"</string>"
        b"<key>ShareManagerProgramNameKey</key><string>Bounds</string>"
        b"<key>ShareManagerProgramPosesKey</key><array><dict>"
        b"<key>ShareManagerPoseAsanaIdentifierKey</key><string>" + pose.encode() + b"</string>"
        b"<key>ShareManagerPoseDurationKey</key>" + duration +
        b"<key>ShareManagerPoseBreathCountKey</key>" + breaths + b"</dict></array></dict>")


def shared_file(asanas=None, program=None, media=()):
    entries = []
    if asanas is not None:
        entries.append(Entry("asanas.qjwa", asanas))
    if program is not None:
        entries.append(Entry("program.qjwp", program))
    entries.extend(media)
    return zip_archive(entries)


def share_import_seeds():
    seeds = {}
    # The asana list as a binary list whose counts, references and offsets sit at the bounds (the
    # 154-byte file whose dictionary count of 2^63 once ended the application among them).
    for name, plist in bplist_bound_seeds().items():
        if not (name.startswith(("dictionary-count", "array-count", "widths-1", "widths-8")) and "4byte" not in name
                or name.endswith(("2p63", "2p64m1")) and not name.startswith("object-offset")):
            continue
        seeds["asana-list-%s.qjw" % name] = shared_file(asanas=plist)
    # The same lists alone: the fuzzer packs them into a file (ShareImportFuzzer.cpp).
    for name, plist in bplist_bound_seeds().items():
        if name.startswith(("dictionary-count-2p63-8", "array-count-2p64m1", "ascii-length-2p63-8", "utf16-length-2p63-8",
                            "data-length-2p64m1", "object-offset-2p63", "widths-2")):
            seeds["list-%s" % name] = plist
    seeds["list-records.xml"] = xml_plist(b"<array>" + asana_record() + asana_record(name=b"Second") + b"</array>")
    # Numbers at the bounds in the fields read as numbers.
    for label, number in [("2p31", b"2147483648"), ("2p63", b"9223372036854775808"), ("2p64m1", b"18446744073709551615"),
                          ("minus-2p63m1", b"-9223372036854775809"), ("400-digits", b"9" * 400)]:
        integer = b"<integer>" + number + b"</integer>"
        seeds["level-%s.qjw" % label] = shared_file(asanas=xml_plist(b"<array>" + asana_record(level=integer) + b"</array>"))
        seeds["pose-duration-%s.qjw" % label] = shared_file(
            asanas=xml_plist(b"<array>" + asana_record() + b"</array>"), program=program_record(duration=integer, breaths=integer))
    seeds["real-1e309.qjw"] = shared_file(
        asanas=xml_plist(b"<array>" + asana_record(level=b"<real>1e309</real>", position=b"<real>nan</real>") + b"</array>"),
        program=program_record(duration=b"<real>-1e309</real>"))
    # A name of marks and controls, a photo whose header declares a picture past every cap.
    seeds["name-marks.qjw"] = shared_file(asanas=xml_plist(
        b"<array>" + asana_record(name=b"a" + "\u0301".encode() * 40 + "\u202e\u200b".encode() + b"&#1;") + b"</array>"))
    seeds["photo-huge.qjw"] = shared_file(asanas=xml_plist(b"<array>" + asana_record() + b"</array>"),
                                          media=[Entry("photo_%s.jpg" % UUID_A, png(65535, 65535, b""))])
    seeds["photo-not-a-picture.qjw"] = shared_file(asanas=xml_plist(b"<array>" + asana_record() + b"</array>"),
                                                   media=[Entry("photo_%s.jpg" % UUID_A, b"\xff\xd8\xff\xc0" + b"\xff" * 32)])
    # The shared file itself at the bounds: counts and sizes of its archive.
    seeds["archive-count-2p64m1.qjw"] = zip_archive([Entry("asanas.qjwa", xml_plist(b"<array/>"))], zip64={"count": 2**64 - 1})
    seeds["list-declares-2p32.qjw"] = zip_archive([Entry("asanas.qjwa", xml_plist(b"<array/>"), size=2**32)])
    return seeds


# ---------------------------------------------------------------------------------------------
# Pictures.

def png_chunk(kind, data, length=None):
    return be32(len(data) if length is None else length) + kind + data + be32(zlib.crc32(kind + data))


def png(width, height, rows, depth=8, colour=2, interlace=0, idat_length=None, end=True):
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", be32(width) + be32(height) + bytes([depth, colour, 0, 0, interlace]))
    out += png_chunk(b"IDAT", zlib.compress(rows, 9), idat_length)
    if end:
        out += png_chunk(b"IEND", b"")
    return out


def jpeg_with_frame(base, width=None, height=None):
    at = base.index(b"\xff\xc0")
    out = bytearray(base)
    if height is not None:
        out[at + 5:at + 7] = be16(height)
    if width is not None:
        out[at + 7:at + 9] = be16(width)
    return bytes(out)


def exif_segment(ifd_offset=8, entries=1, tag_count=1, orientation=6):
    tiff = b"MM\x00\x2a" + be32(ifd_offset)
    tiff += be16(entries) + be16(0x0112) + be16(3) + be32(tag_count) + be16(orientation) + b"\x00\x00" + be32(0)
    payload = b"Exif\x00\x00" + tiff
    return b"\xff\xe1" + be16(len(payload) + 2) + payload


def picture_seeds():
    with open(os.path.join(HERE, "pictures", "corpus", "small.jpg"), "rb") as f:
        jpeg = f.read()
    rgb_row = b"\x00" + b"\x80\x40\x20" * 4
    seeds = {
        "rgb-4x4.png": png(4, 4, rgb_row * 4),
        "rgba-interlaced-4x4.png": png(4, 4, (b"\x00" + b"\x80\x40\x20\x7f" * 4) * 16, colour=6, interlace=1),
        "palette-no-palette.png": png(4, 4, (b"\x00" + b"\x01" * 4) * 4, colour=3),
        "depth-16.png": png(2, 2, (b"\x00" + b"\x00\x01" * 6) * 2, depth=16),
        "no-end.png": png(4, 4, rgb_row * 4, end=False),
        "short-rows.png": png(4, 4, rgb_row),
        # A picture as large as the pixel cap allows in one side, and one a pixel past it.
        "width-40m.png": png(40_000_000, 1, b"\x00" + b"\x00" * 3),
        "cap-plus-one.png": png(40_000_001, 1, b"\x00"),
        "65536-square.png": png(65536, 65536, b"\x00"),
        "jpeg-65535-square.jpg": jpeg_with_frame(jpeg, 65535, 65535),
        "jpeg-zero-width.jpg": jpeg_with_frame(jpeg, 0, 24),
        "jpeg-cut-in-scan.jpg": jpeg[: len(jpeg) - 200],
        "jpeg-segment-length-65535.jpg": jpeg[:4] + b"\xff\xff" + jpeg[6:],
        "jpeg-segment-length-1.jpg": jpeg[:4] + b"\x00\x01" + jpeg[6:],
        "jpeg-exif-upright.jpg": jpeg[:2] + exif_segment() + jpeg[2:],
    }
    for bound, value in BOUNDS.items():
        if value < 2**32:
            # The image header's sides (held in 32 bits), and a chunk declaring that many bytes.
            seeds["width-%s.png" % bound] = png(value, 1, b"\x00")
            seeds["height-%s.png" % bound] = png(1, value, b"\x00")
            seeds["chunk-length-%s.png" % bound] = png(4, 4, rgb_row * 4, idat_length=value)
            seeds["jpeg-exif-offset-%s.jpg" % bound] = jpeg[:2] + exif_segment(ifd_offset=value) + jpeg[2:]
            seeds["jpeg-exif-count-%s.jpg" % bound] = jpeg[:2] + exif_segment(tag_count=value) + jpeg[2:]
    seeds["width-2p32m1.png"] = png(2**32 - 1, 1, b"\x00")
    seeds["chunk-length-2p32m1.png"] = png(4, 4, rgb_row * 4, idat_length=2**32 - 1)
    seeds["jpeg-exif-offset-2p32m1.jpg"] = jpeg[:2] + exif_segment(ifd_offset=2**32 - 1) + jpeg[2:]
    seeds["jpeg-exif-entries-65535.jpg"] = jpeg[:2] + exif_segment(entries=0xFFFF) + jpeg[2:]
    # The decoder's choice of fit and turn comes from the input's size: an odd one turns upright.
    seeds.update(picture_part_seeds())
    return seeds


def part_trailer(kind, x, y, side_x, side_y, box=0, upright=False, before=b""):
    """Bytes after a picture's end that choose the part the picture fuzzer decodes: the kind of part
    (see decodeParts in fuzz/pictures/PictureFuzzer.cpp), its place and sides in 256ths of the picture
    and fours of pixels, and its box (0: at its own pixels). The whole input's size is made odd to
    turn it upright, even not to."""
    out = b"\x00" + bytes([kind, side_y, side_x, y, x, box, 4 * box + (0 if box == 0 else 1)])
    if (len(before) + len(out)) % 2 != (1 if upright else 0):
        out = b"\x00" + out
    return before + out


def png_rows(width, height, pixel, depth, channels):
    """Rows of a picture whose samples follow x and y, each with filter 0."""
    rows = []
    for y in range(height):
        row = b"\x00"
        if depth < 8:
            bits = 0
            count = 0
            packed = b""
            for x in range(width):
                bits = bits << depth | pixel(x, y)[0] & ((1 << depth) - 1)
                count += depth
                if count == 8:
                    packed += bytes([bits])
                    bits = count = 0
            if count:
                packed += bytes([bits << (8 - count)])
            row += packed
        else:
            for x in range(width):
                for sample in pixel(x, y)[:channels]:
                    row += be16(sample * 257) if depth == 16 else bytes([sample & 0xFF])
        rows.append(row)
    return rows


def adam7(width, height, pixel, depth, channels):
    """A picture's rows in the seven passes of an interlaced PNG."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    out = b""
    for x0, y0, dx, dy in passes:
        columns = len(range(x0, width, dx))
        rows = len(range(y0, height, dy))
        if columns == 0 or rows == 0:
            continue
        out += b"".join(png_rows(columns, rows, lambda x, y: pixel(x0 + x * dx, y0 + y * dy), depth, channels))
    return out


def picture_part_seeds():
    """Small pictures of every kind of PNG, each with a part of it chosen: inside, against its far
    edges, empty, beyond it, the whole or more, at sides that overflow, on multiples of eight."""
    def colour(x, y):
        return ((x * 15) & 0xFF, (y * 25) & 0xFF, ((x ^ y) * 8) & 0xFF, (255 - x * 7) & 0xFF)

    def png_of(width, height, colour_type, depth, channels, interlace=0, extra=b""):
        pixel = colour if colour_type != 3 else (lambda x, y: ((x + y) % (1 << depth),))
        if colour_type in (0, 4):
            pixel = (lambda x, y: (colour(x, y)[0] >> (8 - depth) if depth < 8 else colour(x, y)[0], colour(x, y)[3]))
        rows = adam7(width, height, pixel, depth, channels) if interlace else b"".join(png_rows(width, height, pixel, depth, channels))
        out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", be32(width) + be32(height) + bytes([depth, colour_type, 0, 0, interlace]))
        out += extra + png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b"")
        return out

    palette = png_chunk(b"PLTE", b"".join(bytes(colour(i, 15 - i)[:3]) for i in range(16)))
    transparent = png_chunk(b"tRNS", bytes(range(0, 256, 16)))
    pictures = {
        "palette-17x9": png_of(17, 9, 3, 4, 1, extra=palette),
        "palette-alpha-33x21": png_of(33, 21, 3, 4, 1, extra=palette + transparent),
        "rgb16-17x9": png_of(17, 9, 2, 16, 3),
        "rgba16-interlaced-33x21": png_of(33, 21, 6, 16, 4, interlace=1),
        "rgb-interlaced-40x24": png_of(40, 24, 2, 8, 3, interlace=1),
        "grey-alpha-17x9": png_of(17, 9, 4, 8, 2),
        "grey-alpha16-interlaced-17x9": png_of(17, 9, 4, 16, 2, interlace=1),
        "grey1-33x21": png_of(33, 21, 0, 1, 1),
        "rgba-64x40": png_of(64, 40, 6, 8, 4),
    }
    parts = [
        ("inside", lambda p: part_trailer(0, 64, 64, 2, 2, before=p)),
        ("inside-boxed", lambda p: part_trailer(0, 100, 30, 3, 1, box=5, before=p)),
        ("edges", lambda p: part_trailer(1, 0, 0, 2, 1, before=p)),
        ("empty", lambda p: part_trailer(2 | 8, 10, 10, 2, 2, before=p)),
        ("negative", lambda p: part_trailer(2 | 16, 10, 10, 2, 2, box=3, before=p)),
        ("beyond", lambda p: part_trailer(3 | 8 | 16, 4, 4, 2, 2, before=p)),
        ("before", lambda p: part_trailer(3, 4, 4, 2, 2, before=p)),
        ("reaching-in", lambda p: part_trailer(4, 3, 5, 3, 2, before=p)),
        ("whole-and-more", lambda p: part_trailer(5 | 8 | 32, 2, 2, 3, 3, box=2, before=p)),
        ("overflowing", lambda p: part_trailer(6 | 8 | 16, 1, 1, 1, 1, before=p)),
        ("eights", lambda p: part_trailer(7, 120, 120, 3, 3, before=p)),
    ]
    seeds = {}
    for index, (name, picture) in enumerate(sorted(pictures.items())):
        # Each picture with three of the parts, so that every kind of part meets several kinds of picture.
        for offset in range(3):
            part, make = parts[(index * 3 + offset) % len(parts)]
            seeds["part-%s-%s.png" % (name, part)] = make(picture)
    return seeds


# ---------------------------------------------------------------------------------------------
# Texts: JSON answers, strings tables, server texts, URLs, messages, predicates.

NUMBERS = [b"2147483647", b"2147483648", b"4294967295", b"4294967296", b"9223372036854775807", b"9223372036854775808",
           b"18446744073709551615", b"18446744073709551616", b"-9223372036854775808", b"-9223372036854775809",
           b"1e308", b"1e309", b"-1e309", b"1e-400", b"4.9e-324", b"9" * 400, b"0.1e99999999999999999999"]


def json_seeds():
    seeds = {
        "object.json": b'{"status":200,"articles":[{"id":1,"title":"T","links":[2,3]}],"ok":true,"none":null}',
        "array.json": b'[1,2.5,"x",{"a":[]},[],{}]',
        "escapes.json": b'{"a":"\\u00e9\\ud83d\\ude00\\n\\t\\"\\\\\\/","b":"\\u0000"}',
        "lone-surrogate.json": b'{"a":"\\ud800","b":"\\udc00x"}',
        "invalid-utf8.json": b'{"a":"\xff\xfe\xc3"}',
        "bom.json": b"\xef\xbb\xbf{}",
        "duplicate-keys.json": b'{"a":1,"a":2,' + b",".join(b'"k%d":%d' % (i, i) for i in range(12)) + b',"a":3}',
        "trailing.json": b'{"a":1} x',
        "unterminated.json": b'{"a":[1,2',
        "depth-512.json": b"[" * 512 + b"]" * 512,
        "depth-513.json": b"[" * 513 + b"]" * 513,
        "depth-in-text.json": b'["' + b"[" * 600 + b'"]',
        "scalar.json": b"42",
        "empty.json": b"",
        "cbor-like.json": b"\xa1\x61\x61\x01",
        # Numbers strtod reads as infinite that JSON does not write; a number out of range beside a
        # text of one zero character, what the reader puts in its place.
        "number-forms-not-json.json": b'{"a":[01e999,1.e999,-01e999],"b":"\\u0000"}',
        "number-out-of-range-beside-zero.json": b'{"a":1e999,"b":"\\u0000"}',
    }
    seeds["numbers.json"] = b'{"n":[' + b",".join(NUMBERS) + b"]}"
    for i, number in enumerate(NUMBERS):
        seeds["number-%02d.json" % i] = b'{"status":' + number + b"}"
    return seeds


def strings_table_seeds():
    def utf16(text, big):
        return (b"\xfe\xff" if big else b"\xff\xfe") + text.encode("utf-16-be" if big else "utf-16-le")

    table = '/* a comment */\n"key" = "value";\n// a line comment\n"Esc" = "\\n\\t\\"\\\\\\U0001\\u00e9";\nbare.key-1 = bare/value;\n"alone";\n'
    return {
        "table.strings": table.encode(),
        "utf16-le.strings": utf16(table, False),
        "utf16-be.strings": utf16(table, True),
        "utf16-odd.strings": utf16(table, False) + b"\x00",
        "utf16-lone-surrogate.strings": b"\xff\xfe" + '"a" = "'.encode("utf-16-le") + b"\x00\xd8" + '";'.encode("utf-16-le"),
        "surrogate-escapes.strings": b'"a" = "\\UD83D\\UDE00\\ud800\\uDC00\\u12";',
        "bom.strings": b'\xef\xbb\xbf"a" = "b";',
        "unterminated-comment.strings": b'"a" = "b"; /* never ends',
        "unterminated-text.strings": b'"a" = "b',
        "escape-at-end.strings": b'"a" = "\\',
        "no-semicolon.strings": b'"a" = "b"',
        "zero-byte.strings": b'"a\x00" = "\\0";',
    }


def server_text_seeds():
    # The first byte chooses the length a text is cut to (ServerTextFuzzer.cpp).
    texts = {
        "plain": "Tree pose",
        "bidi": "abc\u202edcba\u2066x\u2069",
        "zero-width": "a\u200bb\u2060c\ufeffd\u00ade\u3164",
        "joiners": "\u0915\u094d\u200d\u0937 \U0001F469\u200d\U0001F4BB a\u200db",
        "marks": "a" + "\u0301\u0302\u0303\u0304\u0305\u0306" * 3 + "b",
        "decomposed": "e\u0301 A\u030a \u1100\u1161",
        "flags-and-tones": "\U0001F1E9\U0001F1EA\U0001F44D\U0001F3FD",
        "tags": "\U0001F3F4\U000E0067\U000E0062\U000E007F",
        "nul": "a\x00b",
    }
    seeds = {"%s.txt" % name: bytes([3 + i * 5]) + text.encode() for i, (name, text) in enumerate(texts.items())}
    seeds["invalid-utf8.txt"] = b"\x05a\xffb\xc3\xa9\xe2\x82\xf0\x9f\x98"
    seeds["overlong.txt"] = b"\x02\xc0\xaf\xe0\x80\xaf\xed\xa0\x80"
    return seeds


def typed_number_seeds():
    # The language and the field's form, where the change starts and how long it is, the field's
    # text, 0xFF, the change (TypedNumberFuzzer.cpp).
    def seed(language, fraction, feet, location, length, text, typed):
        first = language | (0x08 if fraction else 0) | (0x10 if feet else 0)
        return bytes([first, location, length]) + text.encode() + b"\xff" + typed.encode()

    return {
        "weight-de.txt": seed(2, True, False, 2, 0, "62", "\u066b5"),
        "weight-en-comma.txt": seed(0, True, False, 2, 0, "62", ",5"),
        "height-feet.txt": seed(0, True, True, 3, 0, "5'1", "1"),
        "whole-mixed-scripts.txt": seed(1, False, False, 1, 0, "\u0664", "1"),
        "paste-letter.txt": seed(5, False, False, 0, 0, "", "4a1"),
        "replace-middle.txt": seed(3, True, False, 1, 2, "6,25", ".5"),
        "past-the-end.txt": seed(4, True, False, 250, 250, "12", "3"),
        "full-width.txt": seed(0, True, False, 0, 0, "", "\uff16\uff12\uff0e\uff15"),
        "invisible.txt": seed(2, True, False, 2, 0, "62", "\u200b"),
    }


def text_editing_seeds():
    # The input (bit 0 a text view, bit 1 a cleaning field, bit 2 a password, the maximum length in
    # the high five bits), then keys: 0 typing and 1 a paste with a length byte and the text, 2
    # Backspace, 3 Delete, 4 select all, 5 copy, 6 cut, 7 to 14 the caret's motions (0x80: with
    # Shift), 15 return, 16 a click, 17 undo, 18 redo (TextEditingFuzzer.cpp). A text is pasted; a
    # tuple ("type", text) types it.
    def seed(flags, maximum, *keys):
        out = bytes([flags | (maximum << 3)])
        for key in keys:
            typed = isinstance(key, tuple)
            if typed:
                key = key[1]
            if isinstance(key, str):
                key = key.encode()
            if isinstance(key, bytes):
                out += bytes([0 if typed else 1, len(key)]) + key
            else:
                out += bytes([key])
        return out

    # Long enough for a text view's blocks and a field's part around the caret.
    prose = "Breathe in slowly and hold the pose, lengthening the spine. " * 4
    lines = "Inhale.\nExhale, and rest a moment before the next pose.\n" * 4

    marks = "\u200f" * 60 + "Bob"
    return {
        "field-paste-over-selection.txt": seed(0, 0, "Tree pose", 4, "Lotus", 7, 7, 0x87, 0x87, 2),
        "field-middle-insert-at-limit.txt": seed(0, 12, "abcdefghi", 13, "\u00e9XYZ\U0001F1E9\U0001F1EA", 8, 0x88, "QR"),
        "name-marks-pasted.txt": seed(2, 31, marks, 9, 9, "\u202e\u200b", 10, 6),
        "name-joiners.txt": seed(2, 31, "\u0645\u06cc\u200c", 7, "\u062e", 16),
        "password-copy.txt": seed(4, 0, "secret", 4, 5, 6, 0x90),
        "view-lines.txt": seed(1, 0, "Breathe in\nBreathe out\n", 11, 0x8c, 13, 0x8e, 15, 2, 3),
        "view-limit.txt": seed(1, 8, "a\nb\nc\nd\ne", 11, 11, 12, "xyz"),
        "invalid-utf8.txt": bytes([0]) + bytes([1, 9]) + b"a\xffb\xc3\xe2\x82\xf0\x9f" + bytes([7, 0x87, 9, 3, 2, 4, 6]),
        "view-invalid-utf8.txt": bytes([1]) + bytes([1, 7]) + b"\xed\xa0\x80x\xc0\xaf\n" + bytes([11, 12, 13, 14, 0x90, 16]),
        "view-undo-redo.txt": seed(1, 0, ("type", "I"), ("type", "n"), ("type", " "), ("type", "out"), "\npasted", 2, 2, 17, 17, 18, 4, 6, 17, 18, 18),
        "field-undo-refused.txt": seed(2, 4, ("type", "ab"), "cdefg", ("type", "\u0301"), 17, 17, 18, 18, 18),
        "view-long-blocks.txt": seed(1, 0, *([prose] * 24), 0x90, ("type", "x"), 11, 11, 0x8c, 0x8c, 2, *([lines] * 12), 9, 0x8a, 6, 17, 17, 18),
        "field-long-part.txt": seed(0, 0, *([prose] * 40), 13, 0x8a, 0x8a, 6, 16, 0x30, 14, 17, 17, 18, 18),
    }


def web_page_seeds():
    """A byte of flags (bits 0-1 the first width, 2-3 the second, 4 the pictures chosen by sight
    within a budget), the page's length (two bytes, big-endian), the page, then the picture "p" of
    its folder (ui/WebPageFuzzer.cpp)."""
    with open(os.path.join(HERE, "pictures", "corpus", "small.jpg"), "rb") as f:
        jpeg = f.read()
    small_png = png(4, 4, (b"\x00" + b"\x80\x40\x20" * 4) * 4)

    def seed(flags, page, picture):
        return bytes([flags]) + be16(len(page)) + page + picture

    article = (b'<html><head><style>body { margin: 16px; } img { width: 300px; height: 200px; }</style></head>'
               b'<body><h1>Title</h1><p class="date">May 9</p><p><img src="p"></p><p>Text</p></body></html>')
    return {
        "article": seed(0x0e, article, jpeg),
        "natural-size": seed(0x06, b'<p>A<img src="p">B</p>', small_png),
        "one-side-given": seed(0x0b, b'<img src="p" width="40"><img src="p" style="height: 10px">', jpeg),
        "across-the-page": seed(0x0d, b'<img src="p" style="width: 100%">', jpeg),
        "turned": seed(0x0e, b'<img src="p" style="width: 50%">', jpeg[:2] + exif_segment() + jpeg[2:]),
        "background": seed(0x05, b'<div style="background-image: url(p); height: 100px">x</div>'
                                 b'<div style="background: url(p) repeat-x; height: 9px"></div>', small_png),
        "outside-missing-and-marked": seed(0x09, b'<img src="../p"><img src="q"><img src="/etc/hostname"><img src="p#x?y">'
                                                 b'<img src="http://127.0.0.1/p"><img src="">', jpeg),
        "not-a-picture": seed(0x05, b'<img src="p">', b"<html>"),
        "cut": seed(0x0a, b'<img src="p">', jpeg[: len(jpeg) - 200]),
        "declared-below-cap": seed(0x0f, b'<img src="p" style="width: 10px">', png(6000, 6000, b"\x00")),
        "declared-past-cap": seed(0x0f, b'<img src="p">', png(40_000_001, 1, b"\x00")),
        "jpeg-65535-square": seed(0x07, b'<img src="p" width="3" height="3">', jpeg_with_frame(jpeg, 65535, 65535)),
        "many": seed(0x0d, b'<img src="p">' * 200, small_png),
        "link": seed(0x01, b'<a href="x.html"><img src="p"></a>', jpeg),
        "empty": seed(0x00, b"", b""),
        # Chosen by sight: one file under many addresses, more than the budget holds near the sight.
        "by-sight-stacked": seed(0x1e, b"".join(b'<div style="height: 500px"><img src="p?%d"></div>' % i for i in range(20)),
                                 png(300, 300, (b"\x00" + b"\x00" * 900) * 300)),
        "by-sight-article": seed(0x1e, article, jpeg),
        "by-sight-background": seed(0x15, b'<div style="background-image: url(p); height: 3000px">x</div><img src="p#a">', small_png),
        "by-sight-overlapping": seed(0x1f, b"".join(b'<img src="p?%d" style="position: absolute; top: 0; left: 0">' % i for i in range(30)),
                                     png(400, 300, (b"\x00" + b"\x40" * 1200) * 300)),
    }


def printout_sheet_seeds():
    """The name, the description, then each pose's Sanskrit name and name, each ended by 0xFF
    (programs/PrintoutSheetFuzzer.cpp)."""
    def seed(*texts):
        return b"".join(t.encode() + b"\xff" for t in texts)

    long_description = " ".join(["Dehnungs\u00fcbungen", "stretch", "breathe"] * 30)
    return {
        "ready-made-de": seed("H\u00fcften und Beinr\u00fcckseiten l\u00f6sen", "Lange, geduldige Haltephasen.",
                              "Sukhasana", "Schneidersitz", "Virasana", "Heldensitz"),
        "sixty-letters": seed("Sanfte Morgenroutine mit Atemuebungen fuer Ruecken und Hueft", ""),
        "one-long-word": seed("W" * 100, "x" * 300, "W" * 100, "W" * 100),
        "long-description": seed("Evening", long_description, "Tadasana", "Mountain"),
        "lines-and-spaces": seed("  a \t b  ", "\n\nOne\r\nTwo \n ", " ", "\n"),
        "scripts": seed("\u5973\u6027\u306e\u305f\u3081\u306e\u671d\u306e\u30e8\u30ac" * 8, "\u0645\u0631\u062d\u0628\u0627 " * 40,
                        "\U0001F9D8\U0001F3FD\u200d\u2640\ufe0f" * 20, "e\u0301" * 50),
        "invalid-utf8": b"a\xc3\xff\xe2\x82 \xf0\x9f\xff\xc0\xaf b\xff",
        "markup": seed("<b>&amp;</b> {{program.name}}", "</div><div class=\"texts\">", "<!--/pose-->", "{{pose.rows}}"),
        "many-poses": seed("Many", "", *(["Salamba Sirsasana Parsva Urdhva Padmasana", "Supported headstand with a twist"] * 8)),
        "empty": b"",
    }


def opened_url_seeds():
    return {
        "login": b"fb4711://authorize#access_token=token&expires_in=5183999&state=s",
        "login-expires-bounds": b"fb4711://authorize#access_token=t&expires_in=99999999999&state=s&expires_in=18446744073709551616",
        "dialog": b"fb4711://dialog?request=1&to%5B0%5D=100001&to%5B1%5D=100002&to%5B1%5D=100002",
        "dialog-index-bounds": b"fb4711://d?to%5B2147483648%5D=1&to%5B4294967296%5D=2&to%5B9223372036854775808%5D=3&to%5B18446744073709551615%5D=4",
        "recipient-long": b"fb4711://d?to%5B0%5D=" + b"9" * 40,
        "escapes": b"fb4711://a?%=%&%4=%4g&%00=%ff&a+b=c+d&&&=&a",
        "file": b"file:///home/user/Shared%20File.qjw",
        "no-scheme": b"://?#",
    }


def relay_seeds():
    # The first byte says how many bytes each piece holds, less one (RelayMessageFuzzer.cpp).
    long_url = b"file:///" + b"a" * (4096 - 8)
    return {
        "one-piece": b"\xff" + b"file:///home/user/a.qjw\n",
        "byte-pieces": b"\x00" + b"fb4711://authorize#state=s\n",
        "line-4096": b"\x7f" + long_url + b"\n",
        "line-4097": b"\x7f" + long_url + b"a\n",
        "crlf": b"\x02" + b"file:///a.qjw\r\n",
        "zero-byte": b"\x03" + b"file:///a\x00.qjw\n",
        "two-lines": b"\x04" + b"file:///a.qjw\nfile:///b.qjw\n",
        "empty-line": b"\x00\n",
    }


def predicate_seeds():
    # The first line is the format, the next ones its arguments ("#..." a number of that length).
    return {
        "bounds": b"duration > 9223372036854775808 OR duration < -9223372036854775809 OR duration == 18446744073709551615",
        "reals": b"duration > 1e309 OR duration < -1e309 OR duration == 1e-400",
        "key-path": b"%K == %@ AND %K BEGINSWITH[cd] %@\nlevels.identifier\n#4294967296\nname\nTr",
        "any-in": b"ANY levels.identifier IN {2147483648, 4294967296, 9223372036854775807}",
        "nested": b"(" * 64 + b"TRUEPREDICATE" + b")" * 64,
        "like": b"name LIKE[c] %@\n" + b"*?" * 200,
        "self-matches": b"SELF MATCHES %@\n(a+)+$",
    }


def promo_seeds():
    advert = {"id_ad": "1", "title": "T", "text": "X", "yesbuttonlink": "http://promo.example/a",
              "image_icon": "i.png", "image_landscape": "l.png", "image_portraite": "p.png"}
    adverts = {
        "identifier.json": json.dumps([{"id_ad": "5", "id_user": "u", "min_runs": 3, "min_days_of_use": 1}]).encode(),
        "block.json": json.dumps({"adverts": [advert], "status": 200}).encode(),
        "block-bad-names.json": json.dumps({"adverts": [dict(advert, id_ad="../x", yesbuttonlink="javascript:alert(1)")]}).encode(),
        "message.json": json.dumps({"text": "Hello \u202e world"}).encode(),
    }
    for i, number in enumerate(NUMBERS):
        adverts["identifier-runs-%02d.json" % i] = b'[{"id_ad":"5","min_runs":' + number + b',"min_days_of_use":' + number + b"}]"
    banner = {"ok.json": b'{"status":200,"service":{"duration":30,"url":"http://promo.example/b"}}',
              "status-text.json": b'{"status":"200","service":{"duration":"30"}}'}
    for i, number in enumerate(NUMBERS):
        banner["duration-%02d.json" % i] = b'{"status":200,"service":{"duration":' + number + b"}}"
        banner["status-%02d.json" % i] = b'{"status":' + number + b',"service":{}}'
    tracking = {"enabled.json": b'{"status":200,"enabled":true}', "failed.json": b'{"status":500}',
                "ip.json": b'{"result":{"ip":"127.0.0.1"}}', "success.json": b'{"success":"true"}'}
    for i, number in enumerate(NUMBERS[:10]):
        tracking["status-%02d.json" % i] = b'{"status":' + number + b',"enabled":' + number + b"}"
    return adverts, banner, tracking


def feed_seeds():
    def reply(entries, status=b"200"):
        return b'{"status":' + status + b',"articles":[' + b",".join(entries) + b"]}"

    def entry(identifier=b"1", timestamp=b"1700000000", links=b"[2,3]", extra=b""):
        return (b'{"id":' + identifier + b',"type":"article","title":"Title","timestamp":' + timestamp
                + b',"thumb-url":"thumb.png","archive-url":"https://example.invalid/a.zip","links":' + links + extra + b"}")

    seeds = {
        "reply.json": reply([entry(), entry(b'"2"', extra=b',"type":"recipe","data":"Ingredients"'), entry(b"3", b"null")]),
        "status-text.json": reply([entry()], b'"200"'),
        "not-a-list.json": b'{"status":200,"articles":{}}',
        "skipped-entries.json": reply([b"1", b'"x"', b"[]", b"null", b'{"id":-1}', b'{"id":1.5}', b'{"id":"12a"}']),
        "same-id-twice.json": reply([entry(), entry()]),
        "addresses.json": reply([entry(extra=b',"thumb-url":"file:///etc/passwd","archive-url":"javascript:x","program-url":"../../x"')]),
        "many-links.json": reply([entry(links=b"[" + b",".join(b"%d" % i for i in range(40)) + b"]")]),
        "title-controls.json": reply([entry(extra=b',"title":"a\\u0007\\u001b\\u0000b\\u202e\\ufffe"')]),
    }
    for i, number in enumerate(NUMBERS):
        seeds["id-%02d.json" % i] = reply([entry(number)])
        seeds["timestamp-%02d.json" % i] = reply([entry(b"1", number)])
        seeds["links-%02d.json" % i] = reply([entry(links=b"[" + number + b',"' + number + b'"]')])
    seeds["id-text-18-digits.json"] = reply([entry(b'"999999999999999999"')])
    seeds["id-text-19-digits.json"] = reply([entry(b'"9999999999999999999"')])
    return seeds


def help_desk_seeds():
    # The first line is the Location of a new ticket; the rest is an answer of the help desk.
    def answer(location, body):
        return location + b"\n" + body

    seeds = {
        "comments": answer(b"https://desk.example/tickets/123.xml",
                           b'{"status_id":2,"comments":[{"author_id":1,"value":"Hello"},{"author_id":2,"value":"Hi \\u202e"}]}'),
        "xml-names": answer(b"/tickets/1",
                            b'{"ticket":{"subject":"a<b&c","1bad":"x","ok-name.x":{"inner":"\\u0001\\uffff\\ud800"},"n":5}}'),
        "location-long": answer(b"https://desk.example/tickets/" + b"9" * 21 + b".xml?a#b", b"{}"),
        "location-plain": answer(b"123", b"[]"),
    }
    for i, number in enumerate(NUMBERS[:10]):
        seeds["status-%02d" % i] = answer(b"/tickets/" + number, b'{"status_id":' + number + b',"comments":[{"author_id":'
                                          + number + b',"value":"x"}]}')
    return seeds


def content_file_seeds():
    """The first byte names the file: 0 .jpg, 1 .png, 2 .mp3, 3 .m4a, 4 .wav, 5 .mp4, 6 .mov
    (ContentFileFuzzer.cpp)."""
    def box(kind, payload=b"", size=None, large=None):
        if large is not None:
            return be32(1) + kind + struct.pack(">Q", large) + payload
        return be32(8 + len(payload) if size is None else size) + kind + payload

    movie = box(b"ftyp", b"isom\x00\x00\x02\x00") + box(b"moov", box(b"mvhd", bytes(20))) + box(b"mdat", b"\x00" * 16)
    frame = b"\xff\xfb\x90\x64" + bytes(413)  # MPEG 1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes
    with open(os.path.join(HERE, "pictures", "corpus", "small.jpg"), "rb") as f:
        jpeg = f.read()
    seeds = {
        "picture.jpg": b"\x00" + jpeg,
        "picture-cut.jpg": b"\x00" + jpeg[:600],
        "picture.png": b"\x01" + png(4, 4, (b"\x00" + b"\x80\x40\x20" * 4) * 4),
        "sound.mp3": b"\x02" + frame,
        "sound-id3.mp3": b"\x02" + b"ID3\x04\x00\x00\x00\x00\x00\x0a" + bytes(10) + bytes(100) + frame,
        "sound-id3-largest.mp3": b"\x02" + b"ID3\x04\x00\x10\x7f\x7f\x7f\x7f" + frame,
        "sound-id3-bad-size.mp3": b"\x02" + b"ID3\x04\x00\x00\x80\x00\x00\x00" + frame,
        "sound-frame-cut.mp3": b"\x02" + frame[:100],
        "sound-free-format.mp3": b"\x02" + b"\xff\xfb\x04\x00\x00\x00",
        "sound-adts.m4a": b"\x03" + b"\xff\xf1\x50\x80\x00\xff\xfc" + bytes(8),
        "sound-adts-short.m4a": b"\x03" + b"\xff\xf1\x50\x80\x00\x1f\xfc",
        "sound-iso.m4a": b"\x03" + movie,
        "sound.wav": b"\x04" + b"RIFF" + u32(36) + b"WAVE" + bytes(32),
        "sound-cut.wav": b"\x04" + b"RIFF" + u32(36) + b"WAVE",
        "sound-caf.wav": b"\x04" + b"caff\x00\x01\x00\x00desc",
        "sound-ogg.wav": b"\x04" + b"OggS",
        "video.mp4": b"\x05" + movie,
        "video-matroska.mov": b"\x06" + b"\x1a\x45\xdf\xa3",
        "video-to-end.mp4": b"\x05" + box(b"ftyp", b"isom") + box(b"moov") + box(b"mdat", b"\x00" * 8, size=0),
        "video-no-movie.mp4": b"\x05" + box(b"ftyp", b"isom") + box(b"mdat"),
        "video-box-too-small.mp4": b"\x05" + box(b"ftyp", size=4),
        "video-large-too-small.mp4": b"\x05" + box(b"ftyp", large=15),
        "video-box-4g.mp4": b"\x05" + box(b"ftyp", b"isom") + box(b"moov", size=0xFFFFFFFF),
        "video-not-media.mp4": b"\x05" + box(b"abcd"),
        "video-too-many-boxes.mp4": b"\x05" + box(b"ftyp", b"isom") + box(b"moov") + box(b"free") * 4100,
        "empty.mp4": b"\x05",
    }
    for bound, value in BOUNDS.items():
        # A box's 64-bit size at the bounds, after the first box and as the first.
        seeds["video-large-size-%s.mp4" % bound] = b"\x05" + box(b"ftyp", b"isom") + box(b"moov", large=value)
        seeds["video-first-large-size-%s.mov" % bound] = b"\x06" + box(b"moov", large=value)
    return seeds


# ---------------------------------------------------------------------------------------------
# A film's header, read for its picture track.

def iso_box(kind, payload=b"", size=None, large=None):
    if large is not None:
        return be32(1) + kind + struct.pack(">Q", large) + payload
    return be32(8 + len(payload) if size is None else size) + kind + payload


def picture_track(coding=b"avc1", width=160, height=120, samples=3, handler=b"vide", sizes=b"stsz", entry_size=None, count_entries=1):
    """A track of an ISO media file's header as far as the reader goes: handler, sample table with its
    sample count and first sample entry (coding, width, height)."""
    visual = b"\x00" * 6 + be16(1) + b"\x00" * 16 + be16(width) + be16(height) + b"\x00" * 50
    entry = iso_box(coding, visual, size=entry_size)
    stsd = iso_box(b"stsd", be32(0) + be32(count_entries) + entry)
    table = iso_box(b"stbl", stsd + iso_box(sizes, be32(0) + be32(0) + be32(samples)))
    hdlr = iso_box(b"hdlr", be32(0) + be32(0) + handler + b"\x00" * 12)
    return iso_box(b"trak", iso_box(b"tkhd", b"\x00" * 84) + iso_box(b"mdia", hdlr + iso_box(b"minf", table)))


def film_header_seeds():
    ftyp = iso_box(b"ftyp", b"isom" + be32(512) + b"isomiso2avc1mp41")
    sound = picture_track(coding=b"mp4a", handler=b"soun")

    def film(*tracks, before=b"", after=b""):
        return ftyp + before + iso_box(b"moov", iso_box(b"mvhd", b"\x00" * 100) + b"".join(tracks)) + after

    seeds = {
        "sound-then-picture.mp4": film(sound, picture_track()),
        "no-samples-then-picture.mp4": film(picture_track(samples=0, width=1), picture_track(coding=b"hvc1", width=1920, height=1080)),
        "compact-sizes.mp4": film(picture_track(coding=b"mp4v", sizes=b"stz2")),
        "unknown-coding.mp4": film(picture_track(coding=b"abcd")),
        "sides-65535.mp4": film(picture_track(coding=b"av01", width=65535, height=65535)),
        "entry-size-0.mp4": film(picture_track(coding=b"vp09", entry_size=0)),
        "entry-size-8.mp4": film(picture_track(coding=b"jpeg", entry_size=8)),
        "no-entries.mp4": film(picture_track(count_entries=0)),
        "data-first.mp4": film(picture_track(), before=iso_box(b"mdat", b"\x00" * 64)),
        "data-large-size.mp4": film(picture_track(), before=iso_box(b"mdat", b"\x00" * 16, large=32)),
        "data-to-the-end.mp4": film(picture_track(), after=iso_box(b"mdat", b"\x00" * 16, size=0)),
        "header-to-the-end.mp4": ftyp + iso_box(b"moov", iso_box(b"mvhd", b"\x00" * 100) + picture_track(), size=0),
        "header-empty.mp4": ftyp + iso_box(b"moov"),
        "header-large-size-short.mp4": ftyp + be32(1) + b"moov" + b"\x00" * 4,
    }
    track = picture_track()
    # Inside the header: a box of 64 bits, a box of size 0 (to its parent's end), sizes below the head
    # and past the parent, the sample count's box cut short.
    seeds["track-large-size.mp4"] = film(iso_box(b"trak", track[8:], large=len(track) + 8))
    seeds["track-size-0.mp4"] = film(iso_box(b"trak", track[8:], size=0))
    seeds["track-size-7.mp4"] = film(iso_box(b"trak", track[8:], size=7))
    seeds["track-past-header.mp4"] = film(iso_box(b"trak", track[8:], size=len(track) + 100))
    seeds["handler-short.mp4"] = film(track.replace(b"hdlr", b"hdlr", 1).replace(iso_box(b"hdlr", be32(0) + be32(0) + b"vide" + b"\x00" * 12),
                                                                                 iso_box(b"hdlr", be32(0) + b"vid"), 1))
    for bound, value in BOUNDS.items():
        seeds["data-large-size-%s.mp4" % bound] = film(picture_track(), before=iso_box(b"mdat", b"\x00" * 16, large=value))
        seeds["track-large-size-%s.mp4" % bound] = film(iso_box(b"trak", track[8:], large=value))
    return seeds


# ---------------------------------------------------------------------------------------------

def all_seeds():
    adverts, banner, tracking = promo_seeds()
    folders = {
        "archive/corpus": archive_seeds(),
        "content/corpus": content_file_seeds(),
        "foundation/corpus/json": json_seeds(),
        "foundation/corpus/strings": strings_table_seeds(),
        "foundation/corpus/server_text": server_text_seeds(),
        "foundation/corpus/typed_number": typed_number_seeds(),
        "help/corpus": help_desk_seeds(),
        "magazine/corpus": feed_seeds(),
        "media/film-header-corpus": film_header_seeds(),
        "net/corpus": relay_seeds(),
        "pictures/corpus": picture_seeds(),
        "programs/corpus": printout_sheet_seeds(),
        "promo/corpus/adverts": adverts,
        "promo/corpus/banner": banner,
        "promo/corpus/tracking": tracking,
        "social/corpus/opened_url": opened_url_seeds(),
        "social/corpus/share_import": share_import_seeds(),
        "store/corpus": predicate_seeds(),
        "ui/text-corpus": text_editing_seeds(),
        "ui/web-corpus": web_page_seeds(),
    }
    return {folder: {"seed-" + name: data for name, data in seeds.items()} for folder, seeds in folders.items()}


def plist_differences():
    """The property lists' seeds, against what their own script makes in a folder of its own."""
    script = os.path.join(HERE, "foundation", "make-plist-corpus")
    folder = os.path.join(HERE, "foundation", "corpus", "plist")
    if not os.path.exists(script):
        return []
    with tempfile.TemporaryDirectory() as made:
        subprocess.run([sys.executable, script, made], check=True, stdout=subprocess.DEVNULL)
        expected = {name: open(os.path.join(made, name), "rb").read() for name in os.listdir(made) if name.startswith("seed-")}
    present = {name for name in os.listdir(folder) if name.startswith("seed-")}
    differences = ["foundation/corpus/plist/%s is no longer made" % name for name in sorted(present - set(expected))]
    for name, data in sorted(expected.items()):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            differences.append("foundation/corpus/plist/%s is missing" % name)
        elif open(path, "rb").read() != data:
            differences.append("foundation/corpus/plist/%s differs" % name)
    return differences


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare the committed seeds with what this script makes; change nothing")
    arguments = parser.parse_args()
    differences = []
    for folder, seeds in sorted(all_seeds().items()):
        path = os.path.join(HERE, folder)
        present = {name for name in os.listdir(path) if name.startswith("seed-")} if os.path.isdir(path) else set()
        for name in sorted(present - set(seeds)):
            differences.append("%s/%s is no longer made" % (folder, name))
            if not arguments.check:
                os.remove(os.path.join(path, name))
        for name, data in sorted(seeds.items()):
            target = os.path.join(path, name)
            current = None
            if os.path.exists(target):
                with open(target, "rb") as f:
                    current = f.read()
            if current == data:
                continue
            differences.append("%s/%s %s" % (folder, name, "differs" if current is not None else "is missing"))
            if not arguments.check:
                os.makedirs(path, exist_ok=True)
                with open(target, "wb") as f:
                    f.write(data)
    if arguments.check:
        differences += plist_differences()
        for line in differences:
            print(line)
        if differences:
            print("the seeds are not what fuzz/make-seeds.py makes: run it and commit the result")
            return 1
        print("the committed seeds are what fuzz/make-seeds.py makes")
        return 0
    print("%d seed files written or removed" % len(differences))
    return 0


if __name__ == "__main__":
    sys.exit(main())
