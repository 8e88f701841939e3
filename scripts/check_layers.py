#!/usr/bin/env python3
"""Checks the layering of the tree: every include points down a floor or sideways within one,
the libraries form no cycle, every folder builds at most one library, named after it, and above
the seam nothing reads the host's clock.

    check_layers.py [BUILD_DIR]

The include check reads the sources only. With a configured build folder (default build/asan)
the library checks read the target graph (cmake --graphviz) and compile_commands.json too.
Exit status 1 on any finding, each printed on a line of its own.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))

# Every folder of the unit's code: its floor and the library it builds (None: no library of its
# own). A file belongs to the longest folder that holds it. An include may point to a folder of
# the same floor or a lower one, never a higher. The floors, lowest first: 0 the seam and the
# simulated unit, 1 the video-card SDK, 2 configuration values and their encodings, 3 the
# parameter model, 4 to 6 the unit's features, configuration and front panel, 7 the programs.
FOLDERS = {
    'platform': (0, 'kx9_platform'),
    'platform/include': (0, None),
    'platform/sim': (0, None),
    'platform/standin': (0, None),
    'platform/kx9sim': (0, None),
    'platform/httpd': (0, 'kx9_httpd'),
    'platform/httpd/tools': (0, None),
    'qrb6projects': (1, 'qrb6projects'),
    'qrb6projects/classes': (1, None),
    'qrb6projects/linuxclasses': (1, None),
    'pantry/config': (2, 'pantry_config'),
    'pantry/queue': (2, 'pantry_queue'),
    'params': (3, 'params'),
    'child/kx9/display': (4, 'kx9_display'),
    'child/kx9/features': (4, 'kx9_features'),
    'child/kx9/features/networking': (4, 'kx9_networking'),
    'child/kx9/config': (5, 'kx9_config'),
    'child/kx9/panel': (6, 'kx9_panel'),
    'child/kx9/frontd': (7, 'kx9_frontd'),
    'steward/portald': (7, 'kx9_portald'),
}

# Not the unit's code: tests, benchmarks and tools may use every floor.
SKIP = {'.git', 'build', 'tests', 'bench', 'docs', 'scripts', 'node_modules'}
SOURCE = re.compile(r'\.(c|cc|cpp|h|hpp|inc|def)$')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# The clock is the seam's (platform/clock.h): above floor 0 nothing reads or sleeps on the host's.
CLOCK_CALL = re.compile(r'\b(clock_gettime|gettimeofday|nanosleep|usleep|clock_nanosleep)\s*\(')
LIBRARY_SHAPES = {'octagon', 'doubleoctagon', 'tripleoctagon', 'hexagon', 'pentagon'}

findings = []


def folder_of(path):
    """The mapped folder that holds a path relative to the top, or None."""
    d = os.path.dirname(path)
    while d:
        if d in FOLDERS:
            return d
        d = os.path.dirname(d)
    return None


def resolve(including, name):
    for base in (TOP, os.path.join(TOP, os.path.dirname(including)), os.path.join(TOP, 'platform/include')):
        p = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(p):
            return os.path.relpath(p, TOP)
    return None


def check_includes():
    for root, dirs, files in os.walk(TOP):
        rel_root = os.path.relpath(root, TOP)
        if rel_root == '.':
            dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith('.') and not d.startswith('build')]
            continue
        dirs[:] = [d for d in dirs if d != 'node_modules' and not d.startswith('.')]
        for f in sorted(files):
            if not SOURCE.search(f):
                continue
            path = os.path.join(rel_root, f)
            here = folder_of(path)
            if here is None:
                findings.append(f'{path}: its folder has no floor (add it to the map in scripts/check_layers.py and docs/internals.md)')
                continue
            with open(os.path.join(TOP, path), encoding='utf-8', errors='replace') as src:
                text = src.read()
            if FOLDERS[here][0] > 0:
                for call in sorted(set(CLOCK_CALL.findall(text))):
                    findings.append(f'{path}: calls {call} instead of the clock of the seam (platform/clock.h)')
            for name in INCLUDE.findall(text):
                target = resolve(path, name)
                if target is None:
                    continue  # generated or from the system
                there = folder_of(target)
                if there is None:
                    findings.append(f'{path}: includes "{name}", which lies outside the unit\'s folders')
                elif FOLDERS[there][0] > FOLDERS[here][0]:
                    findings.append(f'{path}: includes "{name}", one floor up ({here} is on floor '
                                    f'{FOLDERS[here][0]}, {there} on floor {FOLDERS[there][0]})')


def read_graph(build):
    """Targets (name -> shape) and link edges (name -> set of names) of the configured build."""
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, 'kx9.dot')
        subprocess.run(['cmake', f'--graphviz={dot}', build], check=True,
                       stdout=subprocess.DEVNULL)
        with open(dot, encoding='utf-8') as g:
            text = g.read()
    names, shapes = {}, {}
    for node, label, shape in re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]*)"\s*,\s*shape\s*=\s*(\w+)', text):
        names[node] = label
        shapes[label] = shape
    edges = {n: set() for n in shapes}
    for a, b in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', text):
        edges[names[a]].add(names[b])
    return shapes, edges


def check_cycles(shapes, edges):
    index, low, on_stack, stack, counter = {}, {}, set(), [], [0]

    def strongconnect(v):  # Tarjan's strongly connected components
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                strongconnect(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            scc = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                scc.append(w)
                if w == v:
                    break
            if len(scc) > 1 or v in edges.get(v, ()):
                findings.append('library cycle: {' + ', '.join(sorted(scc)) + '}')

    # Among the libraries only: a program or test is linked by nothing.
    edges = {v: {w for w in ws if shapes.get(w) in LIBRARY_SHAPES}
             for v, ws in edges.items() if shapes.get(v) in LIBRARY_SHAPES}
    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            strongconnect(v)


def check_libraries(build, shapes):
    """Every library compiles sources of its own folder only (subfolders without a CMakeLists.txt
    of their own count as its folder), every folder has at most one library, named as the map says."""
    import json
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as f:
        commands = json.load(f)
    by_folder = {}
    for c in commands:
        words = shlex.split(c['command'])
        if '-o' not in words:
            continue
        out = words[words.index('-o') + 1]
        m = re.match(r'(?:(.*)/)?CMakeFiles/([^/]+)\.dir/', out)
        if not m:
            continue
        bindir, target = m.group(1) or '', m.group(2)
        if shapes.get(target) not in LIBRARY_SHAPES or bindir not in FOLDERS:
            continue
        path = os.path.abspath(os.path.join(c['directory'], c['file']))
        if path.startswith(os.path.abspath(build) + os.sep):
            continue  # generated in the build folder (the page image)
        source = os.path.relpath(path, TOP)
        if source.startswith('..'):
            continue
        home = os.path.dirname(source)
        while home != bindir and home and not os.path.isfile(os.path.join(TOP, home, 'CMakeLists.txt')):
            home = os.path.dirname(home)
        if home != bindir:
            findings.append(f'{target} (built in {bindir}/) compiles {source} from another folder')
        by_folder.setdefault(bindir, set()).add(target)
    for folder, targets in sorted(by_folder.items()):
        expected = FOLDERS[folder][1]
        if len(targets) > 1:
            findings.append(f'{folder}/ builds {len(targets)} libraries: {", ".join(sorted(targets))}')
        elif expected is not None and targets != {expected}:
            findings.append(f'{folder}/ builds {", ".join(sorted(targets))}; its library is named {expected}')


def check_map():
    with open(os.path.join(TOP, 'docs/internals.md'), encoding='utf-8') as f:
        doc = f.read()
    for folder in FOLDERS:
        if f'`{folder}/`' not in doc:
            findings.append(f'docs/internals.md: the map has no line for `{folder}/`')


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, 'build/asan')
    check_includes()
    check_map()
    if os.path.isfile(os.path.join(build, 'CMakeCache.txt')):
        shapes, edges = read_graph(build)
        check_cycles(shapes, edges)
        check_libraries(build, shapes)
    else:
        findings.append(f'{build}: no configured build folder, so the libraries were not checked')
    for line in findings:
        print(line)
    if findings:
        print(f'check_layers: {len(findings)} finding(s)')
        return 1
    print('check_layers: every include points down or sideways, no library cycle')
    return 0


if __name__ == '__main__':
    sys.exit(main())
