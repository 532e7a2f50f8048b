"""Copies one face out of a font collection (.ttc) into a font file of its own.

usage: extract_font_face.py <collection> <full face name> <output>

The face's tables are copied byte for byte (nothing is decompiled or rebuilt), so this takes a
second where saving through TTFont takes minutes for a CJK face.
"""

import sys

from fontTools.ttLib import TTCollection
from fontTools.ttLib.sfnt import SFNTReader, SFNTWriter


def face_index(collection_path, face_name):
    collection = TTCollection(collection_path, lazy=True)
    for index, font in enumerate(collection.fonts):
        if font["name"].getDebugName(4) == face_name:
            return index
    names = [font["name"].getDebugName(4) for font in collection.fonts]
    raise SystemExit(f"{collection_path} holds no face named {face_name!r} (it holds {names})")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    collection_path, face_name, output_path = sys.argv[1:]
    index = face_index(collection_path, face_name)
    with open(collection_path, "rb") as source:
        reader = SFNTReader(source, fontNumber=index)
        tags = sorted(reader.keys())
        with open(output_path, "wb") as output:
            writer = SFNTWriter(output, len(tags), reader.sfntVersion)
            for tag in tags:
                writer[tag] = reader[tag]
            writer.close()


if __name__ == "__main__":
    main()
