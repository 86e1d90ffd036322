#!/usr/bin/env python3
"""Writes a ZIP of COUNT tiny stored entries for bench_archform: 1,000 folders two levels deep,
40 extensions, names of mixed case, sizes 0-199 bytes and times spread over ten years."""
import random
import sys
import zipfile

archive, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(42)
extensions = ["txt", "c", "h", "png", "jpg", "html", "css", "js", "json", "xml", "md", "py",
              "cpp", "hpp", "ini", "cfg", "log", "csv", "svg", "gif", "bmp", "ico", "pdf", "doc",
              "odt", "sh", "bat", "exe", "dll", "so", "o", "a", "zip", "tar", "gz", "wav", "mp3",
              "ogg", "ttf", "dat"]
payload = bytes(rng.randrange(256) for _ in range(200))
with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
    for i in range(count):
        folder = "dir%02d/sub%02d/" % (i % 40, (i // 40) % 25)
        name = "%s%07d.%s" % ("File" if i % 3 == 0 else "file", (i * 7919) % 10_000_000,
                              extensions[i % len(extensions)])
        when = (2015 + rng.randrange(10), 1 + rng.randrange(12), 1 + rng.randrange(28),
                rng.randrange(24), rng.randrange(60), 2 * rng.randrange(30))
        info = zipfile.ZipInfo(folder + name, when)
        z.writestr(info, payload[: rng.randrange(200)])
