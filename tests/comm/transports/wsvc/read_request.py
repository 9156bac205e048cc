#!/usr/bin/python3
"""Reads a web-service request with Python's own MIME and XML readers and prints what it holds,
one "key=value" line each; writes the SOAP part to a file for xmllint."""
import sys
import xml.etree.ElementTree as ET
from email import policy
from email.parser import BytesParser

SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
XOP = "http://www.w3.org/2004/08/xop/include"


def split_tag(tag):
    uri, _, local = tag[1:].partition("}")
    return uri, local


def main(request_path, soap_path):
    data = open(request_path, "rb").read()
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    print("request_line=" + lines[0].decode())
    for line in lines[1:]:
        print("header=" + line.decode())
    msg = BytesParser(policy=policy.HTTP).parsebytes(b"\r\n".join(lines[1:]) + b"\r\n\r\n" + body)
    print("content_length_matches=%d" % (int(msg["Content-Length"]) == len(body)))
    print("content_type=" + msg.get_content_type())
    print("type=" + msg.get_param("type"))
    print("start_info=" + msg.get_param("start-info"))
    boundary = msg.get_boundary().encode()
    print("ends_with_close=%d" % data.endswith(b"\r\n--" + boundary + b"--"))
    parts = list(msg.iter_parts())
    print("parts=%d" % len(parts))
    soap = [p for p in parts if p["Content-ID"] == msg.get_param("start")][0]
    print("soap_content_type=" + soap.get_content_type())
    soap_bytes = soap.get_payload(decode=True)
    open(soap_path, "wb").write(soap_bytes)

    root = ET.fromstring(soap_bytes)
    path = [root]
    body_el = root.find("{%s}Body" % SOAP_ENV)
    path.append(body_el)
    while len(path[-1]) == 1:
        path.append(path[-1][0])
    print("path=" + "/".join(split_tag(e.tag)[1] for e in path))
    print("envelope_ns=" + split_tag(root.tag)[0])
    print("ordo_ns=" + split_tag(path[2].tag)[0])
    print("ordo_data_ns=" + split_tag(path[3].tag)[0])
    include = path[-1]
    print("include_ns=" + split_tag(include.tag)[0])
    href = include.get("href")
    print("href=" + href)
    content_id = "<" + href[len("cid:"):] + ">"
    binary = [p for p in parts if p["Content-ID"] == content_id]
    print("binary_parts=%d" % len(binary))
    if binary:
        print("binary_content_type=" + binary[0].get_content_type())
        print("packet=" + binary[0].get_payload(decode=True).hex())
    print("defects=%d" % len(msg.defects))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
