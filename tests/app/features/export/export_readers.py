#!/usr/bin/env python3
"""Reads the export files back the way other programs do and prints what they see as JSON.

zipflags ZIP      -> [[name, utf8_flag_set], ...] in archive order
csv CSV           -> rows as lists of fields (utf-8-sig)
frontmatter ZIP   -> {entry: {"yaml": front matter by PyYAML, "body": body after the restore's strip}}
"""
import csv
import json
import sys
import zipfile

import yaml


def strip_front_matter(text):
    # The restore's strip: "---", the next "\n---" at or after 3 holding "title:" before it.
    if not text.startswith("---"):
        return text
    end = text.find("\n---", 3)
    if end < 0 or "title:" not in text[3:end]:
        return text
    return text[end + 4:].lstrip("\n")


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "zipflags":
        with zipfile.ZipFile(path) as archive:
            out = [[info.filename, bool(info.flag_bits & 0x800)] for info in archive.infolist()]
    elif command == "csv":
        with open(path, encoding="utf-8-sig", newline="") as handle:
            out = list(csv.reader(handle))
    elif command == "frontmatter":
        out = {}
        with zipfile.ZipFile(path) as archive:
            for name in archive.namelist():
                if not name.endswith("/content.md"):
                    continue
                text = archive.read(name).decode("utf-8")
                block = text.split("\n---\n", 1)[0][len("---\n"):]
                out[name] = {"yaml": yaml.safe_load(block), "body": strip_front_matter(text)}
    else:
        raise SystemExit("unknown command " + command)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
