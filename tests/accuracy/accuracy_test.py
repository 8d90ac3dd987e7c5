#!/usr/bin/python3
# tests/accuracy/accuracy_test.py: tools/accuracy's own comparison on a tiny
# tree that the test writes with its compile_commands.json. molk and molkdb
# are stand-ins that give fixed answers, so that the figures test the tool
# (the compiler's sites, the scoring, the classes), not today's molk.
# Exits 77 (skipped) without Debian's python3-clang-14.
import json
import os
import subprocess
import sys
import tempfile

try:
    import clang.cindex  # noqa: F401
except ImportError:
    print('skipped: no python3-clang-14')
    sys.exit(77)

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'accuracy')

HEADER = '''#define CALL_FOO(x) foo (x)
struct pair { int a; };
int foo (int);
'''
SOURCE = '''#include "a.h"
int foo (int v)
{
  return v;
}
static int bar (int pair)
{
  struct pair p;
  p.a = pair;
  int r = CALL_FOO (p.a);
  return r + foo
    (2);
}
void *baz (void)
{
  return (void *) foo;
}
'''
# What the stand-in molk prints, by query and name: the wrong answers are
# the ones a name scanner gives (a parameter, a prototype, a macro as
# caller, a function used as a value taken for a call, a type as callee),
# and one definition on the wrong line
ANSWERS = {
    'def': {'foo': [['src/a.c', 2]], 'bar': [['src/a.c', 7]], 'pair': [['src/a.h', 2]],
            'CALL_FOO': [['src/a.h', 1]], 'baz': [['src/a.c', 14]]},
    'ref': {'foo': [['src/a.h', 1], ['src/a.h', 3], ['src/a.c', 11], ['src/a.c', 16]],
            'pair': [['src/a.c', 6], ['src/a.c', 8], ['src/a.c', 9]],
            'CALL_FOO': [['src/a.c', 10]]},
    'callers': {'foo': [['CALL_FOO', 'src/a.h', 1], ['bar', 'src/a.c', 11],
                        ['baz', 'src/a.c', 16]],
                'CALL_FOO': [['bar', 'src/a.c', 10]]},
    'callees': {'bar': [['CALL_FOO', 'src/a.c', 10], ['pair', 'src/a.c', 8],
                        ['foo', 'src/a.c', 11]],
                'CALL_FOO': [['foo', 'src/a.h', 1]]},
}
FAKE_MOLK = '''#!/usr/bin/python3
import json, os, sys
answers = json.load(open(os.path.join(os.path.dirname(sys.argv[0]), 'answers.json')))
args = sys.argv[1:]
case = '--case' in args
out = []
for a in args:
    if a == '-F':
        out = ['src/a.c', 'src/a.h']
    elif a.startswith('-b'):
        form = a[2:]
        name = args[-1]
        out = [form.replace('%s', f).replace('%d', str(l)) for f, l in answers['def'].get(name, [])]
    elif a[:2] in ('-R', '-C', '-c'):
        q = {'-R': 'ref', '-C': 'callers', '-c': 'callees'}[a[:2]]
        for row in answers[q].get(a[2:], []):
            row = [str(x) for x in row]
            if q != 'ref' and not case:
                row[0] = row[0].upper()
            out.append('\\t'.join(row))
for line in out:
    print(line)
sys.exit(101 if out else 100)
'''


def main():
    with tempfile.TemporaryDirectory() as d:
        tree = os.path.join(d, 'tree')
        os.makedirs(os.path.join(tree, 'src'))
        with open(os.path.join(tree, 'src', 'a.h'), 'w') as f:
            f.write(HEADER)
        with open(os.path.join(tree, 'src', 'a.c'), 'w') as f:
            f.write(SOURCE)
        cc = [{'directory': os.path.join(tree, 'src'), 'file': 'a.c',
               'arguments': ['cc', '-I.', '-O2', '-Wall', '-c', '-o', 'a.o', 'a.c']}]
        with open(os.path.join(tree, 'compile_commands.json'), 'w') as f:
            json.dump(cc, f)
        molk = os.path.join(d, 'molk')
        molkdb = os.path.join(d, 'molkdb')
        with open(molk, 'w') as f:
            f.write(FAKE_MOLK)
        with open(os.path.join(d, 'answers.json'), 'w') as f:
            json.dump(ANSWERS, f)
        with open(molkdb, 'w') as f:
            f.write('#!/bin/sh\nexit 0\n')
        os.chmod(molk, 0o755)
        os.chmod(molkdb, 0o755)
        summary = os.path.join(d, 'summary.json')
        r = subprocess.run([sys.executable, TOOL, '--molk', molk, '--molkdb', molkdb,
                            '--jobs', '2', '--timeout', '60', '--json', summary, tree],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if r.returncode != 0:
            print(r.stdout.decode(), r.stderr.decode())
            return 1
        both = json.load(open(summary))
        got = both['case']
    want = {
        'definitions': (4, 1, 1, {'line differs': 1}, {'line differs': 1}),
        'references': (5, 3, 0, {'parameter': 2, 'declaration, not a use': 1}, {}),
        'callers': (2, 2, 1, {'a macro as caller (its body)': 1,
                              'a function named, not called': 1},
                    {'call through a macro (name not written there)': 1}),
        'callees': (3, 1, 1, {'a type as callee': 1}, {'call missed': 1}),
    }
    bad = 0
    for q, (tp, fp, fn, false, missed) in want.items():
        g = got[q]
        have = (g['tp'], g['fp'], g['fn'], g['false'], g['missed'])
        if have != (tp, fp, fn, false, missed):
            print('%s: got %r, want %r' % (q, have, (tp, fp, fn, false, missed)))
            bad = 1
    # No two names of the tree differ only in case: names in capitals score
    # the same
    for q in want:
        if both['capitals'][q] != got[q]:
            print('%s: in capitals %r, with --case %r' % (q, both['capitals'][q], got[q]))
            bad = 1
    return bad


if __name__ == '__main__':
    sys.exit(main())
