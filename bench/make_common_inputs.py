#!/usr/bin/env python3
"""Makes the inputs of bench/common_bench.sh in a folder given on the command line.

  large/  SIZE_MB megabytes in 4 MB files, half pseudo-random bytes and half text taken from the
          shared corpus (or generated words when it is absent), so that gzip has work to do;
  many/   ENTRIES small text files (100 to 900 bytes) in 250 folders.
"""
import os
import random
import sys


def corpus_text(root):
    """The corpus files joined, or generated words when the corpus is not there."""
    chunks = []
    for sub in ("calgary", "canterbury", "canterbury/large"):
        folder = os.path.join(root, sub)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and name != "SHA1SUM":
                with open(path, "rb") as f:
                    chunks.append(f.read())
    if chunks:
        return b"".join(chunks)
    rng = random.Random(7)
    words = [bytes(rng.choice(b"etaoinshrdlu") for _ in range(rng.randint(2, 9)))
             for _ in range(5000)]
    return b" ".join(rng.choice(words) for _ in range(2_000_000))


def make_large(folder, size_mb, text):
    rng = random.Random(11)
    os.makedirs(folder, exist_ok=True)
    block = 1 << 20
    made = 0
    index = 0
    while made < size_mb:
        with open(os.path.join(folder, "part%04d.bin" % index), "wb") as f:
            for _ in range(min(4, size_mb - made)):
                if made % 2 == 0:
                    f.write(rng.randbytes(block))
                else:
                    start = rng.randrange(0, max(1, len(text) - block))
                    f.write(text[start:start + block].ljust(block, b"."))
                made += 1
        index += 1


def make_many(folder, entries, text):
    rng = random.Random(13)
    for i in range(entries):
        sub = os.path.join(folder, "d%03d" % (i % 250))
        if i < 250:
            os.makedirs(sub, exist_ok=True)
        length = rng.randint(100, 900)
        start = rng.randrange(0, len(text) - length)
        with open(os.path.join(sub, "f%06d.txt" % i), "wb") as f:
            f.write(b"%d\n" % i + text[start:start + length])


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: make_common_inputs.py FOLDER SIZE_MB ENTRIES CORPUS_FOLDER")
    folder, size_mb, entries, corpus = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    text = corpus_text(corpus)
    make_large(os.path.join(folder, "large"), size_mb, text)
    make_many(os.path.join(folder, "many"), entries, text)


if __name__ == "__main__":
    main()
