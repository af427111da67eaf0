#!/usr/bin/env python3
"""Checks that README.md and docs/ stay true: every relative link resolves (with its #anchor,
when it names one), and every build/... path a page names exists in the build tree.

    check_docs.py SOURCE_DIR BUILD_DIR [--no-bench]

Paths under build/artifacts/ are left out (the tests make them), and so is build/bench/ with
--no-bench (a tree configured without the benchmarks). `B/...` in a page stands for build/.
"""
import re
import sys
from pathlib import Path

LINK = re.compile(r'!?\[[^\]]*\]\(([^)\s]+)\)')
BUILD_PATH = re.compile(r'(?<![\w./-])(?:build|B)/[\w./+-]*')
SKIPPED = ['artifacts/']


def anchors(page):
    """The anchors a markdown viewer makes of a page's headings."""
    seen, out = {}, set()
    for line in page.read_text(encoding='utf-8').splitlines():
        m = re.match(r'#{1,6} +(.*?) *#*$', line)
        if not m:
            continue
        slug = re.sub(r'[^\w\- ]', '', m.group(1).lower()).replace(' ', '-')
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        out.add(slug if n == 0 else f'{slug}-{n}')
    return out


def check(source, build, skipped):
    pages = [source / 'README.md'] + sorted((source / 'docs').rglob('*.md'))
    faults = []
    for page in pages:
        rel = page.relative_to(source)
        for no, line in enumerate(page.read_text(encoding='utf-8').splitlines(), 1):
            for target in LINK.findall(re.sub(r'`[^`]*`', '', line)):
                if re.match(r'[a-z]+:', target):
                    continue  # a web address or mail link
                path, _, anchor = target.partition('#')
                dest = (page.parent / path).resolve() if path else page
                if not dest.exists():
                    faults.append(f'{rel}:{no}: link to a missing file: {target}')
                elif anchor and dest.suffix == '.md' and anchor not in anchors(dest):
                    faults.append(f'{rel}:{no}: no heading for #{anchor} in {dest.relative_to(source)}')
            for path in BUILD_PATH.findall(line):
                inner = path.split('/', 1)[1].rstrip('.')
                if not inner or any(inner.startswith(s) for s in skipped):
                    continue
                if not (build / inner).exists():
                    faults.append(f'{rel}:{no}: {path} does not exist after the build')
    return pages, faults


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    skipped = SKIPPED + (['bench/'] if '--no-bench' in argv[3:] else [])
    pages, faults = check(Path(argv[1]).resolve(), Path(argv[2]).resolve(), skipped)
    for f in faults:
        print(f)
    print(f'{len(pages)} pages, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
