#!/usr/bin/env python3
"""Which lines and branches of the program only unsanitized display checks reach.

The sanitizer pass runs the unit tests and a chosen set of the display checks
(tests/CMakeLists.txt). This tool measures, with gcov, the lines and branches
of app/, render/, io/, solver/, sim/ and materials/ that each display check makes the
program reach, and those the unit tests reach, and lists every one that some
display check reaches but neither the unit tests nor any display check of the
sanitizer pass does. Run it after adding a display check; exit status 1 means
there is such a line, with the checks that reach it, to consider for the
sanitizer pass. The checks tests/CMakeLists.txt keeps out of that pass on
purpose (thermometers, hostile material files, extreme time steps) are
measured too, so the lines only they reach are listed as well.

    python3 tests/tools/display-coverage.py [--build build-coverage] [--jobs 2]
                                            [--tests REGEX]

It builds the program and the tests with GCC, -O1 --coverage, in the given
directory, and reads which display checks the sanitizer pass runs from a
configured (not built) sanitizer build in <build>-sanitize. Each display check
runs alone under its own Xvfb. About twenty minutes on two cores.
"""
import argparse
import concurrent.futures
import fnmatch
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
PROGRAM_DIRECTORIES = ('app', 'render', 'io', 'solver', 'sim', 'materials')
DISPLAY_BINARIES = ['pelmora_process_tests', 'pelmora_window_tests', 'pelmora_interaction_tests',
                    'pelmora_thermometer_tests', 'pelmora_robustness_tests']


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def build(build_dir):
    run(['cmake', '-S', ROOT, '-B', build_dir, '-DCMAKE_BUILD_TYPE=Release',
         '-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG --coverage', '-DCMAKE_EXE_LINKER_FLAGS=--coverage',
         '-DPELMORA_BENCHMARKS=OFF'], stdout=subprocess.DEVNULL)
    run(['cmake', '--build', build_dir, '-j', str(os.cpu_count()), '--target', 'pelmora', 'pelmora_unit_tests',
         *DISPLAY_BINARIES], stdout=subprocess.DEVNULL)
    # The test binaries link the same libraries as the program and would add
    # what they compute themselves (expected colours, overlay lines) to its
    # counts. A wrapper in the program's place gives the program a counts
    # directory of its own.
    program = os.path.join(build_dir, 'pelmora')
    with open(program, 'rb') as f:
        is_script = f.read(2) == b'#!'
    if not is_script:
        os.replace(program, program + '.measured')
    with open(program, 'w') as f:
        f.write('#!/bin/sh\nGCOV_PREFIX="$PROGRAM_GCOV_PREFIX" exec "%s.measured" "$@"\n' % program)
    os.chmod(program, 0o755)


def sanitized_filters(build_dir):
    """{binary: [gtest filters]} of the display checks the sanitizer build registers (label sanitized)."""
    sanitize_dir = build_dir + '-sanitize'
    environment = dict(os.environ, CC='clang', CXX='clang++')
    run(['cmake', '-S', ROOT, '-B', sanitize_dir, '-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DPELMORA_SANITIZE=ON'],
        stdout=subprocess.DEVNULL, env=environment)
    listing = json.loads(subprocess.run(['ctest', '--test-dir', sanitize_dir, '--show-only=json-v1'],
                                        check=True, capture_output=True, text=True).stdout)
    filters = {}
    for test in listing['tests']:
        labels = [label for p in test.get('properties', []) if p['name'] == 'LABELS' for label in p['value']]
        if 'sanitized' not in labels:
            continue
        command = test.get('command', [])
        binary = next((os.path.basename(c) for c in command if os.path.basename(c) in DISPLAY_BINARIES), None)
        if binary is None:
            continue
        given = [c[len('--gtest_filter='):] for c in command if c.startswith('--gtest_filter=')]
        filters.setdefault(binary, []).append(given[0] if given else '*')
    return filters


def matches(name, gtest_filter):
    positive, _, negative = gtest_filter.partition('-')
    included = any(fnmatch.fnmatchcase(name, p) for p in (positive or '*').split(':') if p)
    excluded = any(fnmatch.fnmatchcase(name, p) for p in negative.split(':') if p)
    return included and not excluded


def list_tests(binary):
    output = subprocess.run([binary, '--gtest_list_tests'], check=True, capture_output=True, text=True).stdout
    names, suite = [], None
    for line in output.splitlines():
        if not line.strip():
            continue
        if not line.startswith(' '):
            suite = line.split()[0]
        else:
            names.append(suite + line.split()[0])
    return names


def reached(counts_dir):
    """(lines, branches) of the program's sources with a nonzero count."""
    lines, branches = set(), set()
    for gcda in glob.glob(os.path.join(counts_dir, '**', '*.gcda'), recursive=True):
        original = gcda[len(counts_dir):]
        shutil.copy(original[:-len('.gcda')] + '.gcno', gcda[:-len('.gcda')] + '.gcno')
        output = subprocess.run(['gcov', '--json-format', '--stdout', '--branch-probabilities',
                                 '--object-directory', os.path.dirname(gcda), gcda],
                                capture_output=True, text=True, cwd=counts_dir).stdout
        for chunk in output.splitlines():
            if not chunk.startswith('{'):
                continue
            for source in json.loads(chunk)['files']:
                path = os.path.relpath(source['file'], ROOT)
                if path.split(os.sep)[0] not in PROGRAM_DIRECTORIES:
                    continue
                for line in source['lines']:
                    if line['count'] > 0:
                        lines.add((path, line['line_number']))
                    for index, branch in enumerate(line.get('branches', [])):
                        if branch['count'] > 0:
                            branches.add((path, line['line_number'], index))
    return lines, branches


def line_ranges(numbers):
    """'3-5, 9' for [3, 4, 5, 9]."""
    spans = []
    for number in numbers:
        if spans and number == spans[-1][1] + 1:
            spans[-1][1] = number
        else:
            spans.append([number, number])
    return ', '.join(str(a) if a == b else f'{a}-{b}' for a, b in spans)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--build', default=os.path.join(ROOT, 'build-coverage'))
    parser.add_argument('--jobs', type=int, default=os.cpu_count())
    parser.add_argument('--tests', default='',
                        help='of the checks the sanitizer pass leaves out, only those whose binary__name matches')
    arguments = parser.parse_args()
    build_dir = os.path.abspath(arguments.build)

    build(build_dir)
    filters = sanitized_filters(build_dir)
    scratch = tempfile.mkdtemp(prefix='display-coverage-')

    unit_dir = os.path.join(scratch, 'unit')
    run([os.path.join(build_dir, 'tests', 'pelmora_unit_tests'), '--gtest_brief=1'],
        env=dict(os.environ, GCOV_PREFIX=unit_dir), stdout=subprocess.DEVNULL)
    covered = reached(unit_dir)

    def sanitized(binary, name):
        return any(matches(name, f) for f in filters.get(binary, []))

    # The sanitizer pass's checks always, the others as --tests selects.
    checks = [(binary, name) for binary in DISPLAY_BINARIES
              for name in list_tests(os.path.join(build_dir, 'tests', binary))
              if sanitized(binary, name) or re.search(arguments.tests, binary + '__' + name)]

    def measure(check):
        binary, name = check
        counts = os.path.join(scratch, (binary + '__' + name).replace('/', '_'))
        result = subprocess.run(
            ['xvfb-run', '-a', '-s', '-screen 0 1920x1200x24 -noreset', os.path.join(build_dir, 'tests', binary),
             '--gtest_filter=' + name],
            env=dict(os.environ, OMP_NUM_THREADS='1', GCOV_PREFIX=os.path.join(scratch, 'test-side'),
                     PROGRAM_GCOV_PREFIX=counts),
            capture_output=True, text=True)
        return check, result.returncode, reached(counts)

    by_check = {}
    with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        for (binary, name), status, reach in pool.map(measure, checks):
            under_sanitizers = sanitized(binary, name)
            print(f'{"sanitized" if under_sanitizers else "         "} {len(reach[0]):5d} lines'
                  f'{"" if status == 0 else "  (FAILED: its reach may be short)"}  {binary} {name}', flush=True)
            by_check[(binary, name)] = reach
            if under_sanitizers:
                covered = (covered[0] | reach[0], covered[1] | reach[1])

    gaps = {}
    for check, (lines, branches) in by_check.items():
        for line in lines - covered[0]:
            gaps.setdefault(line, set()).add(check)
        for path, number, index in branches - covered[1]:
            gaps.setdefault((path, number), set()).add(check)
    shutil.rmtree(scratch, ignore_errors=True)
    if not gaps:
        print('Every line and branch the display checks reach is reached under the sanitizers too.')
        return 0
    print(f'\n{len(gaps)} lines (or branches on them) only unsanitized display checks reach:')
    groups = {}
    for (path, number), reaching in gaps.items():
        groups.setdefault((path, frozenset(reaching)), []).append(number)
    for (path, reaching), numbers in sorted(groups.items(), key=lambda g: (g[0][0], min(g[1]))):
        print(f'  {path}: {line_ranges(sorted(numbers))}, reached by')
        for binary, name in sorted(reaching):
            print(f'      {binary} {name}')
    return 1


if __name__ == '__main__':
    sys.exit(main())
