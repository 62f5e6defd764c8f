#!/usr/bin/env python3
"""Checks the include layering of the report engine.

    check_report_layers.py REPORT_DIR [--inject FILE=HEADER]...

Folders under REPORT_DIR and what each may include besides its own headers:
  include/      the public headers: only public headers
  engine/       public headers; concrete outputs, data sources and preview
                classes only from xreport.cpp (the facade names them)
  items/, datasources/, outputs/, preview/
                public headers (not xreport.h) and the engine's services
                (not the director, the section renderer, the definition
                reader); never another of these four folders
Every other include across folders must be a written exception: one quoted
line "FILE -> HEADER: reason" in the XREPORT_LAYER_EXCEPTIONS list of
REPORT_DIR/CMakeLists.txt (FILE relative to REPORT_DIR, HEADER a file name;
either may end in "*").

--inject pretends that FILE also includes HEADER (to see the check fail).
Prints every violation and exits 1 when there is one.
"""
import fnmatch
import os
import re
import sys

FOLDERS = ["include", "engine", "items", "datasources", "outputs", "preview"]
LAYERS = {"items", "datasources", "outputs", "preview"}
RUN_MACHINERY = {"xreportdirector.h", "xreportsectionrenderer.h", "xreportxmldefreader.h"}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_exceptions(cmake_file):
    text = open(cmake_file, encoding="utf-8").read()
    block = re.search(r"set\(XREPORT_LAYER_EXCEPTIONS(.*?)\)\s*$", text, re.S | re.M)
    rules = []
    if block:
        for line in re.findall(r'"([^"]*)"', block.group(1)):
            m = re.match(r"\s*(\S+)\s*->\s*(\S+?)\s*:", line)
            if not m:
                sys.exit("malformed layer exception: %s" % line)
            rules.append((m.group(1), m.group(2)))
    return rules


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    root = argv[1]
    injected = []
    args = argv[2:]
    while args:
        if args[0] == "--inject" and len(args) > 1:
            f, h = args[1].split("=", 1)
            injected.append((f, h))
            args = args[2:]
        else:
            sys.exit(__doc__)

    home = {}   # header file name -> folder
    files = []  # (folder, relative path)
    for folder in FOLDERS:
        d = os.path.join(root, folder)
        if not os.path.isdir(d):
            continue
        for name in sorted(os.listdir(d)):
            if name.endswith((".h", ".cpp")):
                files.append((folder, folder + "/" + name))
                if name.endswith(".h"):
                    if name in home:
                        sys.exit("header %s is in both %s and %s" % (name, home[name], folder))
                    home[name] = folder

    exceptions = read_exceptions(os.path.join(root, "CMakeLists.txt"))
    used = set()

    def excepted(rel, header):
        for rule in exceptions:
            if fnmatch.fnmatch(rel, rule[0]) and fnmatch.fnmatch(header, rule[1]):
                used.add(rule)
                return True
        return False

    def allowed(folder, rel, header, target):
        if target == folder:
            return True
        if folder == "include":
            return False
        if target == "include":
            return not (folder in LAYERS and header == "xreport.h")
        if folder == "engine":
            return os.path.basename(rel) == "xreport.cpp" and target in ("outputs", "datasources", "preview")
        if target == "engine":
            return header not in RUN_MACHINERY
        return False

    violations = []
    for folder, rel in files:
        text = open(os.path.join(root, rel), encoding="utf-8").read()
        headers = INCLUDE_RE.findall(text) + [h for f, h in injected if f == rel]
        for header in headers:
            header = os.path.basename(header)
            target = home.get(header)
            if target is None:
                continue  # not an engine header
            if not allowed(folder, rel, header, target) and not excepted(rel, header):
                violations.append("%s includes %s/%s" % (rel, target, header))

    for rule in exceptions:
        if rule not in used:
            violations.append("the layer exception %s -> %s matches no include; remove it" % rule)
    for v in violations:
        print(v)
    if violations:
        print("%d layering violation(s); see tests/tools/check_report_layers.py" % len(violations))
        return 1
    print("report layering: %d files checked, %d written exceptions" % (len(files), len(exceptions)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
