#!/usr/bin/env python3
"""Checks the tree against the map of docs/internals.md: every include points down a floor or
sideways within one, every library links only libraries of its own floor or lower and forms no
cycle, every folder builds at most the one library the map names, and outside the seam nothing
reads or sleeps on the host's clock.

    check_layers.py [BUILD_DIR]

The map is read from docs/internals.md (its "Floor N" lines and the folder lines under them, see
read_map). The include and clock checks read the sources only. With a configured build folder
(default build/asan; Ninja or Makefiles) the library checks read the target graph
(cmake --graphviz) and compile_commands.json too.
Exit status 1 on any finding, each printed on a line of its own.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
MAP = 'docs/internals.md'

# Not the unit's code: tests, benchmarks and tools may use every floor.
SKIP = {'.git', 'build', 'tests', 'bench', 'docs', 'scripts', 'node_modules'}
SOURCE = re.compile(r'\.(c|cc|cpp|h|hpp|inc|def)$')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Where a quoted include is looked for besides the including file's folder, and the only places
# an include in angle brackets is (the build's include directories).
INCLUDE_DIRS = ('', 'platform/include')
# The clock is the seam's (platform/clock.h): only the simulated seam behind it, which also keeps
# the host's time for lockstep, reads the host's clocks or sleeps on them.
CLOCK_OWNER = 'platform/sim'
CLOCK_CALL = re.compile(
    r'\b(clock_gettime|gettimeofday|nanosleep|clock_nanosleep|usleep|sleep|sleep_for|sleep_until|time|clock'
    r'|timespec_get|ftime)\s*\('
    r'|\b((?:steady|system|high_resolution|file|utc|tai|gps)_clock)\b')
LIBRARY_SHAPES = {'octagon', 'doubleoctagon', 'tripleoctagon', 'hexagon', 'pentagon'}

findings = []


def read_map():
    """folder -> (floor, library or None) from the map: a line "Floor N, ..." (or "Floors N to M")
    sets the floor of the folder lines below it, "- `folder/` (library, floor N): ..." or
    "- `folder/`: ..." (no library); a "floor N" in the brackets overrides the heading's."""
    folders, floor = {}, None
    with open(os.path.join(TOP, MAP), encoding='utf-8') as f:
        for line in f:
            heading = re.match(r'Floors? (\d+)\b', line)
            if heading:
                floor = int(heading.group(1))
                continue
            entry = re.match(r'- `([^`]+)/`(?: \(([^)]*)\))?:', line)
            if not entry or floor is None:
                continue
            library, here = None, floor
            for part in (p.strip() for p in (entry.group(2) or '').split(',')):
                if re.fullmatch(r'floor \d+', part):
                    here = int(part.split()[1])
                elif re.fullmatch(r'[A-Za-z0-9_]+', part):
                    library = part
            folders[entry.group(1)] = (here, library)
    if not folders:
        findings.append(f'{MAP}: no map found (lines "Floor N, ..." with "- `folder/` (library): ..." under them)')
    return folders


def folder_of(folders, path):
    """The mapped folder that holds a path relative to the top, or None."""
    d = os.path.dirname(path)
    while d:
        if d in folders:
            return d
        d = os.path.dirname(d)
    return None


def resolve(including, bracket, name):
    bases = INCLUDE_DIRS if bracket == '<' else INCLUDE_DIRS + (os.path.dirname(including),)
    for base in bases:
        p = os.path.normpath(os.path.join(TOP, base, name))
        if os.path.isfile(p):
            return os.path.relpath(p, TOP)
    return None


def code_only(text):
    """The text with its comments and the contents of its string and character literals blanked,
    so that a word in a comment or a message is not taken for a call."""
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                  lambda m: '""' if m.group(0).startswith('"') else ' ', text, flags=re.S)


def check_sources(folders):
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
            here = folder_of(folders, path)
            if here is None:
                findings.append(f'{path}: its folder has no floor (add it to the map in {MAP})')
                continue
            with open(os.path.join(TOP, path), encoding='utf-8', errors='replace') as src:
                text = src.read()
            if here != CLOCK_OWNER and not here.startswith(CLOCK_OWNER + '/'):
                calls = {a or b for a, b in CLOCK_CALL.findall(code_only(text))}
                for call in sorted(calls):
                    findings.append(f'{path}: reads the host\'s clock ({call}) instead of the clock of the seam '
                                    f'(platform/clock.h)')
            for bracket, name in INCLUDE.findall(text):
                target = resolve(path, bracket, name)
                if target is None:
                    continue  # generated or from the system
                there = folder_of(folders, target)
                shown = f'<{name}>' if bracket == '<' else f'"{name}"'
                if there is None:
                    findings.append(f'{path}: includes {shown}, which lies outside the unit\'s folders')
                elif folders[there][0] > folders[here][0]:
                    findings.append(f'{path}: includes {shown}, one floor up ({here} is on floor '
                                    f'{folders[here][0]}, {there} on floor {folders[there][0]})')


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


def check_links(folders, shapes, edges):
    """No library links one of a higher floor, and the libraries form no cycle."""
    # Among the libraries only: a program or test is linked by nothing.
    edges = {v: {w for w in ws if shapes.get(w) in LIBRARY_SHAPES}
             for v, ws in edges.items() if shapes.get(v) in LIBRARY_SHAPES}
    floor = {library: f for f, library in folders.values() if library}
    for v in sorted(edges):
        for w in sorted(edges[v]):
            if v in floor and w in floor and floor[w] > floor[v]:
                findings.append(f'library {v} (floor {floor[v]}) links {w}, one floor up (floor {floor[w]})')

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

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            strongconnect(v)


def check_libraries(folders, build, shapes):
    """Every library compiles sources of its own folder only (subfolders without a CMakeLists.txt
    of their own count as its folder), every folder has at most one library, the one the map names."""
    commands_file = os.path.join(build, 'compile_commands.json')
    if not os.path.isfile(commands_file):
        findings.append(f'{commands_file}: missing (configure with CMAKE_EXPORT_COMPILE_COMMANDS), so the '
                        f'libraries\' sources were not checked')
        return
    with open(commands_file, encoding='utf-8') as f:
        commands = json.load(f)
    build = os.path.abspath(build)
    by_folder = {}
    for c in commands:
        words = shlex.split(c['command']) if 'command' in c else c['arguments']
        if '-o' not in words:
            continue
        # Ninja names the object from the top of the build folder, Makefiles from the folder of
        # the target's CMakeLists.txt (the command's directory).
        out = os.path.relpath(os.path.normpath(os.path.join(c['directory'], words[words.index('-o') + 1])), build)
        m = re.match(r'(?:(.*)/)?CMakeFiles/([^/]+)\.dir/', out)
        if not m:
            continue
        bindir, target = m.group(1) or '', m.group(2)
        if shapes.get(target) not in LIBRARY_SHAPES or bindir not in folders:
            continue
        path = os.path.abspath(os.path.join(c['directory'], c['file']))
        if path.startswith(build + os.sep):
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
        expected = folders[folder][1]
        if len(targets) > 1:
            findings.append(f'{folder}/ builds {len(targets)} libraries: {", ".join(sorted(targets))}')
        elif expected is None:
            findings.append(f'{folder}/ builds {", ".join(sorted(targets))}; the map in {MAP} gives it no library')
        elif targets != {expected}:
            findings.append(f'{folder}/ builds {", ".join(sorted(targets))}; its library is named {expected}')


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, 'build/asan')
    folders = read_map()
    check_sources(folders)
    if os.path.isfile(os.path.join(build, 'CMakeCache.txt')):
        shapes, edges = read_graph(build)
        check_links(folders, shapes, edges)
        check_libraries(folders, build, shapes)
    else:
        findings.append(f'{build}: no configured build folder, so the libraries were not checked')
    for line in findings:
        print(line)
    if findings:
        print(f'check_layers: {len(findings)} finding(s)')
        return 1
    print('check_layers: every include points down or sideways, every link down or sideways, no library '
          'cycle, no clock read outside the seam')
    return 0


if __name__ == '__main__':
    sys.exit(main())
