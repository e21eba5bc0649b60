#!/usr/bin/env python3
"""durhost's layers: every include of host/ names its folder, a folder
includes only from itself and the folders below it, and no header includes
itself through others.

    check_layers.py HOST_DIR LAYER [LAYER ...]   (the layers from the bottom up)

Prints each breach as FILE:LINE: what, and exits 1 when there is one."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main():
    host, layers = sys.argv[1], sys.argv[2:]
    rank = {layer: k for k, layer in enumerate(layers)}
    breaches = []
    headers = {}
    for folder, _, files in os.walk(host):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, host)
            layer = relative.split(os.sep)[0]
            if layer not in rank:
                breaches.append(f"{path}:1: in no layer (expected one of {', '.join(layers)})")
                continue
            included = []
            with open(path, encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    to_layer = target.split("/")[0]
                    if "/" not in target or to_layer not in rank:
                        if os.path.exists(os.path.join(host, target)) or any(
                                os.path.exists(os.path.join(host, l, target)) for l in layers):
                            breaches.append(f"{path}:{number}: includes \"{target}\" without its layer")
                        continue
                    if rank[to_layer] > rank[layer]:
                        breaches.append(f"{path}:{number}: {layer}/ includes from {to_layer}/, a layer above it")
                    included.append(target)
            if name.endswith(".h"):
                headers[relative.replace(os.sep, "/")] = included

    # A loop among headers: a depth-first walk that meets a header on its path.
    state = {}

    def walk(header, path):
        state[header] = "open"
        for target in headers.get(header, []):
            if state.get(target) == "open":
                loop = path[path.index(target):] + [target]
                breaches.append(f"{os.path.join(host, header)}:1: include loop {' -> '.join(loop)}")
            elif target not in state:
                walk(target, path + [target])
        state[header] = "done"

    for header in sorted(headers):
        if header not in state:
            walk(header, [header])

    for breach in breaches:
        print(breach)
    if breaches:
        return 1
    print(f"layers: {len(layers)} folders, no include upward and no loop")
    return 0


if __name__ == "__main__":
    sys.exit(main())
