#!/usr/bin/python3
"""An independent web-service peer: Python's http.server takes one POST on 127.0.0.1, reads the
multipart body with Python's MIME reader and the SOAP part with ElementTree, and answers with a
reply written by Python's MIME writer whose packet is the request packet reversed.

Usage: ws_peer.py PORT_FILE; writes the port it listens on to PORT_FILE, serves one request."""
import os
import sys
import xml.etree.ElementTree as ET
from email import policy
from email.mime.multipart import MIMEMultipart
from email.parser import BytesParser
from http.server import BaseHTTPRequestHandler, HTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_reply import part, soap_document  # noqa: E402

XOP = "http://www.w3.org/2004/08/xop/include"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        head = "Content-Type: %s\r\n\r\n" % self.headers["Content-Type"]
        msg = BytesParser(policy=policy.HTTP).parsebytes(head.encode() + body)
        parts = list(msg.iter_parts())
        soap = [p for p in parts if p["Content-ID"] == msg.get_param("start")][0]
        root = ET.fromstring(soap.get_payload(decode=True))
        include = root.find(".//{%s}Include" % XOP)
        namespace = root.find(".//{*}OrdoMessage").tag[1:].partition("}")[0]
        content_id = "<" + include.get("href")[len("cid:"):] + ">"
        packet = [p for p in parts if p["Content-ID"] == content_id][0].get_payload(decode=True)

        reply = MIMEMultipart("related", boundary="=_peer_boundary_3", policy=policy.HTTP)
        reply.set_param("type", "application/xop+xml")
        reply.set_param("start", "<soap@soap>")
        reply.set_param("start-info", "application/soap+xml")
        reply.attach(part(soap_document(namespace, "cid:peer-1@body"), "xop+xml", "<soap@soap>"))
        reply.attach(part(packet[::-1], "octet-stream", "<peer-1@body>"))
        raw = reply.as_bytes(policy=policy.HTTP)
        headers, _, payload = raw.partition(b"\r\n\r\n")
        self.send_response(200)
        for line in headers.split(b"\r\n"):
            name, _, value = line.decode().partition(": ")
            if name.lower() == "content-type":
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("X-Peer-Host", self.headers["Host"])
        self.end_headers()
        self.wfile.write(payload)

    def log_message(self, *args):
        pass


def main(port_file):
    server = HTTPServer(("127.0.0.1", 0), Handler)
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.handle_request()


if __name__ == "__main__":
    main(sys.argv[1])
