#!/usr/bin/env python3
"""Main-process memory of the released program, as a user runs it.

Makes a library of N articles of about 20 KB in a home of its own (the same kind of rows and
Markdown as library_bench), starts `build/release/bin/lumora` on an Xvfb display of its own,
opens one article through a lumora:// link, then five more, and prints the main process's
resident memory (its web engine children apart) after each step:

    scripts/build release && bench/memory_bench.py --articles 10000
    bench/memory_bench.py --articles 50000 --keep   # keeps the home to look at afterwards

Each article is counted as open once the program's memory has stayed within 2 MB for two seconds.
"""

import argparse
import os
import random
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CONSENT_KEY = "tovani_account_privacy_agreed_1011_v1"

CHINESE = [
    "本地优先的软件让数据留在自己的机器上，离线时也能读。",
    "慢慢读一篇长文，划出值得反复回味的句子，再写下自己的想法。",
    "好的工具不打扰人，它在需要时出现，用完便退到一旁。",
    "我们在周末整理了上个月收藏的文章，把它们分进不同的合集。",
    "这段代码在多个线程里读取文件，然后在界面线程汇总结果。",
    "图片被下载到文章自己的文件夹里，原网页删除后依然可以看。",
    "阅读时长按天统计，连续阅读的天数会显示在我的页面上。",
    "（注：本文仅代表作者观点）——欢迎在评论区交流。",
]
ENGLISH = [
    "Local-first software keeps your data on your own machine and works offline.",
    "Reading slowly, marking passages, and writing notes is how ideas stick.",
    "The parser turns each page into Markdown with its title, author and date.",
    "Threads read the files in parallel and the results come back in order.",
    "A recycle bin keeps deleted articles for thirty days before purging them.",
    "Search is case-insensitive, so Rust, RUST and rust all match the same text.",
]


def markdown_for(index, size=20_000):
    rng = random.Random(index * 2654435761 + 7)
    parts = [f"# 第 {index} 篇：关于阅读与工具\n\n"]
    length = len(parts[0].encode())
    while length < size:
        kind = rng.randrange(10)
        if kind == 0:
            piece = f"\n## 小节 {rng.randrange(100)}\n\n"
        elif kind == 1:
            piece = f"- **要点**：`{rng.randrange(1000)}` 与 *强调* 的 [链接](https://example.com/{rng.randrange(1000)})\n"
        else:
            piece = "".join(rng.choice(CHINESE) if rng.randrange(2) == 0 else rng.choice(ENGLISH) + " "
                            for _ in range(4)) + "\n\n"
        parts.append(piece)
        length += len(piece.encode())
    return "".join(parts)


def article_id(i):
    return str(1_700_000_000_000 + i)


def fill_library(database, data_dir, count):
    """Rows and content files like library_bench's, written straight into the program's own database."""
    now = int(time.time() * 1000)
    day = 86_400_000
    articles = data_dir / "articles"
    rows = []
    for i in range(count):
        folder = articles / article_id(i)
        folder.mkdir(parents=True, exist_ok=True)
        content = folder / "content.md"
        content.write_text(markdown_for(i), encoding="utf-8")
        rows.append((article_id(i), f"https://example.com/posts/{i}", f"一篇值得细读的文章，第 {i} 篇", "作者",
                     "generic", str(content), "本地优先的软件让数据留在自己的机器上。" * 3, i % 3,
                     (i % 100) / 100.0, now - i * day // 20, now - i * day // 30 if i % 4 == 0 else None,
                     "2026-01-15T10:00:00.000", 1 if i % 50 == 1 else 0))
    with sqlite3.connect(database) as db:
        db.executemany(
            "INSERT INTO articles (id, url, title, author, source, content_path, excerpt, status, read_progress,"
            " saved_at, last_read_at, updated_at, is_removed) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", rows)
    # Live articles, newest first: the ones a reader opens.
    return [article_id(i) for i in range(count) if i % 50 != 1]


class Display:
    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24",
                                         "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as lines:
            self.name = ":" + lines.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()


class Program:
    def __init__(self, binary, environment, log_path):
        self.binary = binary
        self.environment = environment
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen([binary], env=environment, stdout=self.log, stderr=subprocess.STDOUT)

    def output(self):
        return Path(self.log_path).read_bytes()

    def wait_for_log(self, text, timeout=180):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text.encode() in self.output():
                return True
            if self.process.poll() is not None:
                raise SystemExit(f"memory_bench: the program ended ({self.process.returncode})\n"
                                 + self.output()[-3000:].decode(errors="replace"))
            time.sleep(0.2)
        raise SystemExit(f"memory_bench: no '{text}' in the log within {timeout} s")

    def forward(self, link):
        subprocess.run([self.binary, link], env=self.environment, check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def resident_mb(self):
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
        return 0.0

    def breakdown(self):
        """Of the resident memory: what the heap and other private memory hold, and mapped files."""
        fields = {}
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            name, _, value = line.partition(":")
            if name in ("RssAnon", "RssFile", "RssShmem"):
                fields[name] = int(value.split()[0]) / 1024
        return f"heap and private {fields.get('RssAnon', 0):.0f} MB, files {fields.get('RssFile', 0):.0f} MB"

    def cpu_seconds(self):
        fields = Path(f"/proc/{self.process.pid}/stat").read_text().rpartition(")")[2].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def settled_mb(self, quiet=2.0, timeout=120):
        """Resident memory once the program has been idle (under a tenth of a core) and its memory
        within 2 MB for `quiet` seconds: a reload of the library running then would show as work."""
        deadline = time.time() + timeout
        last, cpu, since = self.resident_mb(), self.cpu_seconds(), time.time()
        while time.time() < deadline:
            time.sleep(0.25)
            now, now_cpu = self.resident_mb(), self.cpu_seconds()
            if abs(now - last) > 2 or now_cpu - cpu > 0.1 * (time.time() - since):
                last, cpu, since = now, now_cpu, time.time()
            elif time.time() - since >= quiet:
                return now
        return self.resident_mb()

    def quit(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--articles", type=int, default=10_000)
    parser.add_argument("--more", type=int, default=5, help="articles opened after the first")
    parser.add_argument("--binary", default=str(ROOT / "build/release/bin/lumora"))
    parser.add_argument("--keep", action="store_true", help="keep the home folder")
    parser.add_argument("--trim", action="store_true",
                        help="at the end, have glibc hand back the heap's free memory (gdb calls malloc_trim)"
                             " and print what is left: tells freed memory that glibc keeps from memory in use")
    parser.add_argument("--home", help="a home kept by an earlier run (--keep), measured again without making a library")
    arguments = parser.parse_args()
    if not os.access(arguments.binary, os.X_OK):
        raise SystemExit(f"memory_bench: {arguments.binary} is missing: scripts/build release")

    reused = arguments.home is not None
    home = Path(arguments.home) if reused else Path(tempfile.mkdtemp(prefix="lumora-memory-"))
    environment = dict(os.environ)
    for name, folder in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp")):
        (home / folder).mkdir(mode=0o700, exist_ok=reused)
        environment[name] = str(home / folder)
    for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    if os.geteuid() == 0:
        # The web engine's sandbox refuses to start as root.
        environment["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    if not reused:
        config = home / "config/lumora"
        config.mkdir(parents=True)
        (config / "lumora.conf").write_text(f"[General]\n{CONSENT_KEY}=true\n")

    display = Display()
    environment["DISPLAY"] = display.name
    try:
        if reused:
            database = next((home / "data").rglob("content.sqlite"))
            with sqlite3.connect(database) as db:
                ids = [row[0] for row in db.execute(
                    "SELECT id FROM articles WHERE is_removed = 0 AND id LIKE '17%' ORDER BY id")]
            print(f"library: {len(ids)} live articles kept in {home}", flush=True)
        else:
            # A first start makes the library's database; the articles go into it while the program is off.
            first = Program(arguments.binary, environment, home / "first.log")
            first.wait_for_log("desktop_window_ready")
            first.quit()
            database = next((home / "data").rglob("content.sqlite"))
            started = time.time()
            ids = fill_library(database, database.parent, arguments.articles)
            print(f"library: {arguments.articles} articles in {time.time() - started:.0f} s ({home})", flush=True)

        program = Program(arguments.binary, environment, home / "program.log")
        program.wait_for_log("desktop_window_ready")
        started_mb = program.settled_mb(quiet=3.0)
        print(f"started, list loaded: {started_mb:.0f} MB ({program.breakdown()})", flush=True)
        program.forward(f"lumora://article?id={ids[0]}")
        first_mb = program.settled_mb()
        print(f"one article open: {first_mb:.0f} MB ({program.breakdown()})", flush=True)
        for n, article in enumerate(ids[1:arguments.more + 1], start=1):
            program.forward(f"lumora://article?id={article}")
            print(f"  after {n} more: {program.settled_mb():.0f} MB", flush=True)
        after_mb = program.settled_mb(quiet=3.0)
        print(f"{arguments.more} more articles open: {after_mb:.0f} MB (+{after_mb - first_mb:.0f} MB; "
              f"{program.breakdown()})", flush=True)
        if arguments.trim:
            subprocess.run(["gdb", "-p", str(program.process.pid), "-batch", "-ex", "call (int)malloc_trim(0)"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            print(f"after malloc_trim: {program.settled_mb():.0f} MB ({program.breakdown()})", flush=True)
        program.quit()
    finally:
        display.close()
        if not arguments.keep and not reused:
            subprocess.run(["rm", "-rf", str(home)])


if __name__ == "__main__":
    sys.exit(main())
