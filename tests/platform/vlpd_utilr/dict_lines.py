#!/usr/bin/env python3
"""Reads a dictionary document of libvlpd_utilr with xml.etree and prints one line per value:
'<path> <kind> <value>'. Written from the layout in platform/vlpd_utilr/README.md."""
import base64
import json
import sys
import xml.etree.ElementTree as ET


def value_text(element):
    kind = element.tag
    text = element.text or ""
    if kind == "long":
        return str(int(text))
    if kind == "double":
        return repr(float(text))
    if kind == "string":
        return json.dumps(text, ensure_ascii=True)
    if kind == "binary":
        return base64.b64decode(text, validate=True).hex()
    raise ValueError("unknown element " + kind)


def walk(element, path, out):
    positions = {}
    for child in element:
        key = child.get("key")
        if child.tag == "dict":
            n = positions.get(key, 0)
            positions[key] = n + 1
            out.append(f"{path}/{key}#{n} dict index={child.get('index')}")
            walk(child, f"{path}/{key}#{n}", out)
        elif child.tag == "array":
            out.append(f"{path}/{key} array")
            for i, item in enumerate(child):
                out.append(f"{path}/{key}[{i}] {item.tag} {value_text(item)}")
        else:
            out.append(f"{path}/{key} {child.tag} {value_text(child)}")


def main():
    root = ET.parse(sys.argv[1]).getroot()
    if root.tag != "dict":
        sys.exit("root is not a dict")
    lines = []
    walk(root, "", lines)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
