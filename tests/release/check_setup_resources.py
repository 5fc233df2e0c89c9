#!/usr/bin/python3
"""Reads setup.exe's resources back and checks what Windows will see.

Usage: check_setup_resources.py [--icon FILE.ico] SETUP.EXE LEVEL VERSION PRODUCT COMPANY COPYRIGHT
Checks the manifest (execution level, supported systems, DPI awareness, no
common-controls dependency), the version information, the icon (with --icon:
exactly the images of that file), the empty digest slot, and that the program
stays within 48 KB. Prints what it found; exits 1 on a mismatch.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

import pefile

SIZE_LIMIT = 48 * 1024
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24

failures = []


def expect(condition, text):
    print(("ok:     " if condition else "FAILED: ") + text)
    if not condition:
        failures.append(text)


def resources(pe, kind):
    """The data of every resource of one type, in the order stored."""
    found = []
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in directory.entries if directory is not None else []:
        if entry.id != kind:
            continue
        for name in entry.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found.append(pe.get_data(data.OffsetToData, data.Size))
    return found


def local(tag):
    return tag.rsplit("}", 1)[-1]


def check_manifest(pe, level):
    manifests = resources(pe, RT_MANIFEST)
    expect(len(manifests) == 1, "one manifest")
    if not manifests:
        return
    root = ElementTree.fromstring(manifests[0])
    elements = list(root.iter())
    levels = [e.get("level") for e in elements if local(e.tag) == "requestedExecutionLevel"]
    expect(levels == [level], "requestedExecutionLevel %s (found %s)" % (level, levels))
    oses = {e.get("Id") for e in elements if local(e.tag) == "supportedOS"}
    expect(oses == SUPPORTED_OS, "supportedOS Vista to 10/11 (found %d)" % len(oses))
    dpi = [e.text for e in elements if local(e.tag) == "dpiAware"]
    expect(dpi == ["true"], "system DPI awareness (found %s)" % dpi)
    names = [e.get("name") for e in elements if local(e.tag) == "assemblyIdentity"]
    expect(not any(n and "Common-Controls" in n for n in names), "no dependency on the common controls")


def check_version(pe, version, product, company, copyright_text):
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    wanted = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": product,
        "FileDescription": product + " setup",
        "CompanyName": company,
        "LegalCopyright": copyright_text,
        "OriginalFilename": "setup.exe",
    }
    for key, value in wanted.items():
        expect(strings.get(key) == value, "%s %r (found %r)" % (key, value, strings.get(key)))
    fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    numbers = [int(n) for n in version.split(".")] + [0]
    if fixed is not None:
        found = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
                 fixed.FileVersionLS & 0xFFFF]
        expect(found == numbers[:4], "FILEVERSION %s (found %s)" % (numbers[:4], found))
    else:
        expect(False, "a fixed version record")


def check_icon(pe):
    groups = resources(pe, RT_GROUP_ICON)
    icons = resources(pe, RT_ICON)
    expect(len(groups) == 1, "one icon group")
    count = int.from_bytes(groups[0][4:6], "little") if groups else 0
    expect(count >= 1 and len(icons) == count, "icon images: %d in the group, %d stored" % (count, len(icons)))


def ico_images(path):
    """The images of an .ico file, in its order, as (12-byte entry head, image bytes)."""
    data = open(path, "rb").read()
    count = int.from_bytes(data[4:6], "little")
    images = []
    for i in range(count):
        entry = data[6 + 16 * i:6 + 16 * (i + 1)]
        size = int.from_bytes(entry[8:12], "little")
        offset = int.from_bytes(entry[12:16], "little")
        images.append((entry[:12], data[offset:offset + size]))
    return images


def check_icon_is(pe, path):
    """The icon group holds the images of the .ico at path, byte for byte."""
    wanted = ico_images(path)
    icons = resources(pe, RT_ICON)
    expect(icons == [image for _, image in wanted], "the icon images are those of %s" % os.path.basename(path))
    groups = resources(pe, RT_GROUP_ICON)
    heads = [groups[0][6 + 14 * i:6 + 14 * i + 12] for i in range(len(wanted))] if groups else []
    expect(heads == [head for head, _ in wanted], "the icon group describes those images")


def check_digest_slot(pe, path):
    """The slot stands exactly once, empty, in data that is loaded: inside a
    section of the image, so the program reads what ship writes there."""
    data = open(path, "rb").read()
    marker = b"QDX digest slot\x02"
    slot_bytes = 128
    count = data.count(b"QDX digest slot")
    expect(data.count(marker) == 1, "the digest slot's marker, version 2, stands there")
    expect(count == 1, "the digest slot's marker stands once (found %d)" % count)
    if count != 1:
        return
    at = data.find(marker)
    expect(data[at + 16:at + slot_bytes] == bytes(slot_bytes - 16), "the digest slot is empty in the build")
    inside = [s for s in pe.sections
              if s.PointerToRawData <= at and at + slot_bytes <= s.PointerToRawData + s.SizeOfRawData]
    expect(len(inside) == 1, "the digest slot lies in one section of the image")


def main():
    arguments = sys.argv[1:]
    icon = None
    if arguments[:1] == ["--icon"] and len(arguments) > 1:
        icon = arguments[1]
        arguments = arguments[2:]
    if len(arguments) != 6:
        sys.exit(__doc__)
    path, level, version, product, company, copyright_text = arguments
    pe = pefile.PE(path)
    check_manifest(pe, level)
    check_version(pe, version, product, company, copyright_text)
    check_icon(pe)
    if icon is not None:
        check_icon_is(pe, icon)
    check_digest_slot(pe, path)
    size = os.path.getsize(path)
    expect(size <= SIZE_LIMIT, "setup.exe is %d bytes, within %d" % (size, SIZE_LIMIT))
    expect(pe.FILE_HEADER.TimeDateStamp == 0, "no link time stamp (found %d)" % pe.FILE_HEADER.TimeDateStamp)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
