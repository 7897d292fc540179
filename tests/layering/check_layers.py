#!/usr/bin/env python3
"""Checks the #include lines of src/adrelay against the layering.

    check_layers.py [--root DIR]   check the tree at DIR (default: this repository)
    check_layers.py --self-test    check a small tree with known faults

Zones, by directory under src/adrelay/:
  platform/                                    interfaces
  core/ adapters/ banners/ shell/ testpanels/  the layer (with layer.h, layer.cpp)
  sim/                                         the simulated platform
  conformance/                                 the platform conformance suite

Rules (docs/design.md, "Layers"):
  platform-up       platform/ includes a project header outside platform/
  platform-nonstd   platform/ includes a library that is not the C++ standard library
  layer-up          the layer includes a project header outside the layer and platform/
                    (sim/, tools/, tests/ ...)
  layer-nonstd      the layer includes a library that is not the C++ standard library
  adapter-sideways  adapters/<a>/ includes a header of another adapter
  sim-layer         sim/ includes a layer header other than adrelay/layer.h
  sim-up            sim/ includes a project header outside sim/, platform/ and adrelay/layer.h
  conformance-up    conformance/ includes a project header outside conformance/ and platform/
  conformance-nonstd  conformance/ includes a library that is neither the C++ standard
                    library nor GoogleTest
  macro-include     platform/, the layer or conformance/ includes through a macro, which cannot
                    be checked
  no-layer          a source file under src/adrelay/ is in no zone (a new directory must
                    be given one here)

Includes are resolved as the compiler would with src/ on the include path: a
quoted name first beside the including file, then under src/, then under the
root. Anything found in the tree, or named adrelay/..., is a project header;
anything else is a library.
"""

import argparse
import os
import posixpath
import re
import sys
import tempfile

# The C++20 standard library headers, including the C library ones in their
# <cname> form (the <name.h> forms are left out on purpose: they are how
# POSIX and platform headers come in).
STANDARD_HEADERS = frozenset(
    """
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
    concepts condition_variable coroutine deque exception execution filesystem format
    forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
    istream iterator latch limits list locale map memory memory_resource mutex new numbers
    numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
    shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
    string_view strstream syncstream system_error thread tuple type_traits typeindex
    typeinfo unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal
    cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
    """.split()
)

# What the conformance suite may use beside the standard library: it is a
# GoogleTest suite, and nothing else, since every port builds it.
TEST_FRAMEWORK_HEADERS = ("gtest/", "gmock/")

LAYER_DIRS = ("core", "adapters", "banners", "shell", "testpanels")
LAYER_FILES = ("layer.h", "layer.cpp")
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tpp", ".c", ".cc", ".cpp", ".cxx")

INCLUDE = re.compile(r'^\s*#\s*include\b\s*(?:<([^>]*)>|"([^"]*)"|(.*))')


def zone(path):
    """The zone of a root-relative path: platform, layer, sim, conformance, or None."""
    parts = path.split("/")
    if parts[:2] != ["src", "adrelay"] or len(parts) < 3:
        return None
    if len(parts) == 3:
        return "layer" if parts[2] in LAYER_FILES else None
    if parts[2] == "platform":
        return "platform"
    if parts[2] in LAYER_DIRS:
        return "layer"
    if parts[2] == "sim":
        return "sim"
    if parts[2] == "conformance":
        return "conformance"
    return None


def adapter_of(path):
    """The adapter a path belongs to ("" for a file directly in adapters/), or None."""
    parts = path.split("/")
    if parts[:3] != ["src", "adrelay", "adapters"] or len(parts) < 4:
        return None
    return parts[3] if len(parts) > 4 else ""


def is_source(path):
    name = path[:-3] if path.endswith(".in") else path
    return name.endswith(SOURCE_SUFFIXES)


def resolve(root, including, name, quoted):
    """A root-relative path for a project header, or None for a library."""
    candidates = [posixpath.join(posixpath.dirname(including), name)] if quoted else []
    candidates += [posixpath.join("src", name), name]
    for candidate in candidates:
        candidate = posixpath.normpath(candidate)
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    if name.startswith("adrelay/"):
        return posixpath.normpath(posixpath.join("src", name))
    return None


def where(path):
    """A short name for a header's place, for messages."""
    parts = path.split("/")
    if parts[:2] == ["src", "adrelay"] and len(parts) > 3:
        return parts[2] + "/"
    return parts[0] + "/" if len(parts) > 1 else path


def judge(path, target, library):
    """The broken rule and its message for one include, or None when it is allowed."""
    own = zone(path)
    if library is not None:
        if own in ("platform", "layer") and library not in STANDARD_HEADERS:
            return own + "-nonstd", "%s may use only the C++ standard library" % ("platform/" if own == "platform" else "the layer")
        if own == "conformance" and library not in STANDARD_HEADERS and not library.startswith(TEST_FRAMEWORK_HEADERS):
            return "conformance-nonstd", "the conformance suite may use only the C++ standard library and GoogleTest"
        return None
    target_zone = zone(target)
    if own == "platform":
        if target_zone != "platform":
            return "platform-up", "platform/ may include only platform/ headers, not %s" % where(target)
    elif own == "layer":
        if target_zone not in ("platform", "layer"):
            return "layer-up", "the layer may not include %s" % where(target)
        mine, theirs = adapter_of(path), adapter_of(target)
        if mine and theirs is not None and theirs != mine:
            return "adapter-sideways", "adapter %s includes adapter %s" % (mine, theirs or "adapters/")
    elif own == "sim":
        if target_zone == "layer" and target != "src/adrelay/layer.h":
            return "sim-layer", "the simulator reaches the layer only through adrelay/layer.h, not %s" % where(target)
        if target_zone not in ("sim", "platform", "layer"):
            return "sim-up", "the simulator may not include %s" % where(target)
    elif own == "conformance":
        if target_zone not in ("platform", "conformance"):
            return "conformance-up", "the conformance suite may include only platform/ and its own headers, not %s" % where(target)
    return None


def check_file(root, path):
    problems = []
    if zone(path) is None:
        return [(path, 1, "no-layer", "src/adrelay/%s is in no zone of the layering" % path.split("/")[2])]
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    in_comment = False
    for number, line in enumerate(lines, 1):
        code = line
        if in_comment:
            end = code.find("*/")
            if end < 0:
                continue
            code, in_comment = code[end + 2 :], False
        match = INCLUDE.match(code)
        start = code.rfind("/*")
        if start >= 0 and code.find("*/", start) < 0:
            in_comment = True
        if not match:
            continue
        library, header, other = match.groups()
        if other is not None:
            if zone(path) in ("platform", "layer", "conformance"):
                problems.append((path, number, "macro-include", "include through a macro: %s" % other.strip()))
            continue
        name = library if library is not None else header
        target = resolve(root, path, name, quoted=header is not None)
        found = judge(path, target, name if target is None else None)
        if found:
            shown = "<%s>" % name if library is not None else '"%s"' % name
            problems.append((path, number, found[0], "%s (%s)" % (found[1], shown)))
    return problems


def check(root):
    base = os.path.join(root, "src", "adrelay")
    problems = []
    for directory, subdirs, files in os.walk(base):
        subdirs.sort()
        for name in sorted(files):
            path = posixpath.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
            if is_source(path):
                problems += check_file(root, path)
    return problems


# One tree with one fault of each kind, and lines that must pass beside them.
FIXTURE = {
    "src/adrelay/platform/engine.h": [
        "#include <string_view>",
        '#include "adrelay/platform/handle.h"',
        '#include "adrelay/core/shared.h"',  # platform-up
        "#include <nlohmann/json.hpp>",  # platform-nonstd
    ],
    "src/adrelay/platform/handle.h": ["#include <cstdint>"],
    "src/adrelay/core/shared.h": [
        "#include <vector>",
        '#include "adrelay/platform/engine.h"',
        "/* #include <unistd.h>",
        '#include "adrelay/sim/world.h"  (commented out) */',
        '  #  include "adrelay/sim/world.h"  // layer-up',
        "#include <unistd.h>",  # layer-nonstd
        "#include ADRELAY_EXTRA_HEADER",  # macro-include
    ],
    "src/adrelay/layer.h": [],
    "src/adrelay/layer.cpp": [
        '#include "adrelay/layer.h"',
        '#include "adrelay/adapters/alpha/alpha.h"',
        '#include "../../tools/cli/options.h"',  # layer-up
    ],
    "src/adrelay/adapters/alpha/alpha.h": [
        '#include "listeners.h"',
        '#include "adrelay/core/shared.h"',
        "#include <adrelay/adapters/beta/beta.h>",  # adapter-sideways
    ],
    "src/adrelay/adapters/alpha/listeners.h": [],
    "src/adrelay/adapters/beta/beta.h": ['#include "adrelay/adapters/beta/detail/ids.h"'],
    "src/adrelay/adapters/beta/detail/ids.h": [],
    "src/adrelay/sim/world.h": [
        '#include "adrelay/layer.h"',
        '#include "adrelay/platform/engine.h"',
        '#include "fakes/beta.h"',
        "#include <nlohmann/json.hpp>",
        "#include <unistd.h>",
        '#include "adrelay/adapters/beta/beta.h"',  # sim-layer
        '#include "tools/cli/options.h"',  # sim-up
        '#include "adrelay/conformance/harness.h"',  # sim-up
    ],
    "src/adrelay/sim/fakes/beta.h": ['#include "adrelay/platform/handle.h"'],
    "src/adrelay/conformance/harness.h": [
        '#include "adrelay/platform/engine.h"',
        "#include <gtest/gtest.h>",
        "#include <functional>",
    ],
    "src/adrelay/conformance/suite.cpp": [
        '#include "harness.h"',
        "#include <gmock/gmock.h>",
        '#include "adrelay/sim/world.h"',  # conformance-up
        '#include "adrelay/core/shared.h"',  # conformance-up
        "#include <unistd.h>",  # conformance-nonstd
    ],
    "src/adrelay/extras/stats.h": ["#include <string>"],  # no-layer
    "src/adrelay/CMakeLists.txt": ["# include(anything)"],
    "tools/cli/options.h": [],
}

EXPECTED = [
    ("src/adrelay/adapters/alpha/alpha.h", 3, "adapter-sideways"),
    ("src/adrelay/core/shared.h", 5, "layer-up"),
    ("src/adrelay/core/shared.h", 6, "layer-nonstd"),
    ("src/adrelay/core/shared.h", 7, "macro-include"),
    ("src/adrelay/conformance/suite.cpp", 3, "conformance-up"),
    ("src/adrelay/conformance/suite.cpp", 4, "conformance-up"),
    ("src/adrelay/conformance/suite.cpp", 5, "conformance-nonstd"),
    ("src/adrelay/extras/stats.h", 1, "no-layer"),
    ("src/adrelay/layer.cpp", 3, "layer-up"),
    ("src/adrelay/platform/engine.h", 3, "platform-up"),
    ("src/adrelay/platform/engine.h", 4, "platform-nonstd"),
    ("src/adrelay/sim/world.h", 6, "sim-layer"),
    ("src/adrelay/sim/world.h", 7, "sim-up"),
    ("src/adrelay/sim/world.h", 8, "sim-up"),
]


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for path, lines in FIXTURE.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write("".join(line + "\n" for line in lines))
        problems = check(root)
    report(problems)
    found = sorted((path, line, rule) for path, line, rule, _ in problems)
    if found == sorted(EXPECTED):
        print("self-test: %d faults reported as expected" % len(EXPECTED))
        return 0
    for item in sorted(set(EXPECTED) - set(found)):
        print("self-test: not reported: %s:%d [%s]" % item)
    for item in sorted(set(found) - set(EXPECTED)):
        print("self-test: reported but allowed: %s:%d [%s]" % item)
    return 1


def report(problems):
    for path, line, rule, message in problems:
        print("%s:%d: [%s] %s" % (path, line, rule, message))


def main():
    parser = argparse.ArgumentParser(description="Check #include lines against the layering.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--self-test", action="store_true", help="check a small tree with known faults")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    root = os.path.abspath(args.root)
    if not os.path.isdir(os.path.join(root, "src", "adrelay")):
        print("check_layers: no src/adrelay under %s" % root, file=sys.stderr)
        return 2
    problems = check(root)
    report(problems)
    if problems:
        print("layering: %d violation%s" % (len(problems), "" if len(problems) == 1 else "s"))
        return 1
    print("layering: no violations")
    return 0


if __name__ == "__main__":
    sys.exit(main())
