#!/usr/bin/python3
"""Writes a printer's web-service reply with Python's own MIME and XML writers.

Usage: write_reply.py NAMESPACE PACKET_HEX VARIANT > reply
VARIANT: ok, preamble (the body starts with CR LF and the first delimiter), no-start-info,
wrong-start-info, no-soap-part (the start parameter names no part), dangling-cid (the Include
names no part), bad-xml (the SOAP part is not XML)."""
import sys
import xml.etree.ElementTree as ET
from email import policy
from email.encoders import encode_noop
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart

SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
XOP = "http://www.w3.org/2004/08/xop/include"


def soap_document(namespace, href):
    ET.register_namespace("SOAP-ENV", SOAP_ENV)
    ET.register_namespace("xop", XOP)
    ET.register_namespace("ordo", namespace)
    envelope = ET.Element("{%s}Envelope" % SOAP_ENV)
    ET.SubElement(envelope, "{%s}Header" % SOAP_ENV)
    body = ET.SubElement(envelope, "{%s}Body" % SOAP_ENV)
    response = ET.SubElement(body, "{%s}OrdoMessageResponse" % namespace)
    data = ET.SubElement(response, "{%s}OrdoData" % namespace)
    ET.SubElement(data, "{%s}Include" % XOP, href=href)
    return ET.tostring(envelope, xml_declaration=True, encoding="utf-8")


def part(content, subtype, content_id):
    p = MIMEApplication(content, subtype, _encoder=encode_noop, policy=policy.HTTP)
    p["Content-Transfer-Encoding"] = "binary"
    p["Content-ID"] = content_id
    return p


def main(namespace, packet_hex, variant):
    packet = bytes.fromhex(packet_hex)
    href = "cid:missing@body" if variant == "dangling-cid" else "cid:reply-1@body"
    soap = b"<not xml" if variant == "bad-xml" else soap_document(namespace, href)
    msg = MIMEMultipart("related", boundary="=_reply_boundary_7", policy=policy.HTTP)
    msg.set_param("type", "application/xop+xml")
    msg.set_param("start", "<soap@soap>")
    if variant == "wrong-start-info":
        msg.set_param("start-info", "application/xml")
    elif variant != "no-start-info":
        msg.set_param("start-info", "application/soap+xml")
    if variant == "preamble":
        msg.preamble = ""
    soap_id = "<other@soap>" if variant == "no-soap-part" else "<soap@soap>"
    msg.attach(part(soap, "xop+xml", soap_id))
    msg.attach(part(packet, "octet-stream", "<reply-1@body>"))
    sys.stdout.buffer.write(b"HTTP/1.1 200 OK\r\n" + msg.as_bytes(policy=policy.HTTP))


if __name__ == "__main__":
    main(*sys.argv[1:4])
