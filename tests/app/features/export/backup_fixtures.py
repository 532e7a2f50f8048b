#!/usr/bin/env python3
"""Hostile backup files for the restore, built with zipfile at test time.

Usage: backup_fixtures.py OUT_DIR [many]
Writes one file per case into OUT_DIR and prints their names, one a line; with "many", only the
large archive "many.zip".
"""
import json
import os
import stat
import sys
import zipfile

MANY_ARTICLES = 1500


def article(article_id, title="标题", **extra):
    base = {"id": article_id, "title": title, "author": "", "source": "generic", "url": "",
            "publishedAt": None, "savedAt": "2026-01-15T02:00:00.000Z", "readProgress": 0.0,
            "starred": False, "excerpt": "", "coverImage": None, "status": 0, "lastReadAt": None,
            "imageStatus": 0, "revision": 1, "updatedAt": "2026-01-15T10:00:00.000", "isRemoved": False,
            "content": "# 正文\n", "highlights": [], "articleNotes": []}
    base.update(extra)
    return base


def metadata(articles, **extra):
    document = {"version": 2, "app": "name.tovani.content", "articlesCount": len(articles), "articles": articles}
    document.update(extra)
    return json.dumps(document, ensure_ascii=False).encode("utf-8")


def write_zip(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            name, data = entry[0], entry[1]
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            if len(entry) > 2 and entry[2] == "link":
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
            else:
                info.external_attr = (stat.S_IFREG | 0o644) << 16
            archive.writestr(info, data)


def build_many(out):
    """Enough articles, each with a body and images, that a restore runs for a while."""
    many = [article("m%04d" % k, "第 %d 篇" % k) for k in range(MANY_ARTICLES)]
    entries = [("metadata.json", metadata(many))]
    for item in many:
        folder = "articles/article_%s/" % item["id"]
        body = "---\ntitle: \"x\"\n---\n\nbody of %s\n" % item["id"]
        entries.append((folder + "content.md", body.encode()))
        for name in ("a.png", "b.png", "c.png"):
            entries.append((folder + "images/" + name, (item["id"] + name).encode() * 64))
    write_zip(os.path.join(out, "many.zip"), entries)
    print("many.zip")


def build(out):
    cases = {}
    # Ids that would leave the articles folder, and one good article beside them.
    cases["hostile_ids.zip"] = [
        ("metadata.json", metadata([article("../x"), article("a/b"), article(".."), article("good")])),
        ("articles/article_../x/content.md", b"---\ntitle: \"x\"\n---\n\nevil\n"),
        ("articles/article_good/content.md", b"---\ntitle: \"good\"\n---\n\ngood body\n"),
    ]
    # Image entries whose names would leave the article's images folder, a link, an absolute name.
    cases["hostile_entries.zip"] = [
        ("metadata.json", metadata([article("entries"), article("..")])),
        ("articles/article_../images/x", b"evil"),
        ("/tmp/absolute_evil", b"evil"),
        ("articles/article_entries/images/..", b"evil"),
        ("articles/article_entries/images/a\\..\\..\\b", b"evil"),
        ("articles/article_entries/images/link.png", b"/etc/passwd", "link"),
        ("articles/article_entries/images/ok.png", b"png"),
    ]
    # A content.md that inflates far past what a body may be.
    cases["bomb.zip"] = [
        ("metadata.json", metadata([article("good")])),
        ("articles/article_good/content.md", b"\0" * (8 << 20)),
    ]
    # An image that inflates past its cap: the article fails, nothing of it stays.
    cases["image_bomb.zip"] = [
        ("metadata.json", metadata([article("bombed"), article("calm")])),
        ("articles/article_bombed/images/big.png", b"\0" * (8 << 20)),
    ]
    # One id twice: the second replaces the first.
    cases["duplicate_ids.zip"] = [
        ("metadata.json", metadata([article("twice", "第一"), article("twice", "第二")])),
    ]
    # Numbers too large for their columns.
    cases["huge_numbers.json"] = metadata([article("big", revision=1e300), article("fine")])
    # One newer article with a body and an image, to restore over a local copy.
    cases["one_image.zip"] = [
        ("metadata.json", metadata([article("moved", "搬不进", revision=5)])),
        ("articles/article_moved/content.md", b"---\ntitle: \"x\"\n---\n\nbackup body\n"),
        ("articles/article_moved/images/p.png", b"png"),
    ]
    # A picture whose name is longer than a file system allows, named in the body too.
    long_name = "图" * 100 + ".png"
    cases["long_image_name.zip"] = [
        ("metadata.json", metadata([article("pictured", "长图名")])),
        ("articles/article_pictured/content.md",
         ("---\ntitle: \"x\"\n---\n\n![](images/%s)\n![](images/ok.png)\n" % long_name).encode()),
        ("articles/article_pictured/images/" + long_name, b"long-png"),
        ("articles/article_pictured/images/ok.png", b"ok-png"),
    ]
    for name, entries in cases.items():
        path = os.path.join(out, name)
        if name.endswith(".zip"):
            write_zip(path, entries)
        else:
            with open(path, "wb") as handle:
                handle.write(entries)
        print(name)
    # The archive cut in half.
    source = os.path.join(out, "hostile_ids.zip")
    with open(source, "rb") as handle:
        data = handle.read()
    with open(os.path.join(out, "truncated.zip"), "wb") as handle:
        handle.write(data[: len(data) // 2])
    print("truncated.zip")


if __name__ == "__main__":
    if sys.argv[2:] == ["many"]:
        build_many(sys.argv[1])
    else:
        build(sys.argv[1])
