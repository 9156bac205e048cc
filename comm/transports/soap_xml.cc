/*
 * Builds a request envelope by parsing a fixed SOAP text and hanging the protocol elements under
 * its Body, and walks a reply envelope down to the reference of its binary part. C_Xml owns the
 * one document; the node and namespace pointers it hands out belong to that document and are dead
 * after the next loadXML or its destruction. C_SoapXml adds the searches and the two complete
 * operations. For a request, CreateXop comes first and GetXml then serialises; for a reply,
 * LoadXml comes before ParseXop.
 */
#include "comm/transports/soap_xml.h"

#include <climits>
#include <cstring>
#include <string>

#include <libxml/parser.h>

namespace {

const xmlChar *X(const char *text) {
    return reinterpret_cast<const xmlChar *>(text);
}
const char *C(const xmlChar *text) {
    return reinterpret_cast<const char *>(text);
}

// Written without white space so that the serialised request stays as small as the printer
// expects; the SOAP-ENV prefix comes first so that it is the envelope's own namespace.
const std::string kEnvelopeTemplate =
    std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + kSoapEnvelopeNamespace +
    "\" SOAP-ENV:encodingStyle=\"" + kSoapEncodingNamespace + "\" xmlns:xop=\"" +
    kXopIncludeNamespace + "\"><SOAP-ENV:Header/><SOAP-ENV:Body/></SOAP-ENV:Envelope>";

constexpr char kOrdoPrefix[] = "ordo";
constexpr char kReferenceScheme[] = "cid:";

bool IsElement(xmlNodePtr node) {
    return node && node->type == XML_ELEMENT_NODE;
}

}  // namespace

// The new document is empty and has no root, which createOrdoTemplateXml takes as the sign to load
// the template.
C_Xml::C_Xml() : m_pDoc(xmlNewDoc(X("1.0"))) {}

// libxml2's global clean-up is left alone: it would reset the parser state of every other
// libxml2 user in the process.
C_Xml::~C_Xml() {
    if (m_pDoc) xmlFreeDoc(m_pDoc);
}

// The returned text lives in m_vBuffer, so it is valid only until the next get_xml or the
// destructor. Copying it there lets the libxml2 allocation be freed here rather than by the
// caller.
const char *C_Xml::get_xml() {
    m_vBuffer.clear();
    if (!m_pDoc) return nullptr;
    xmlChar *dump = nullptr;
    int size = 0;
    xmlDocDumpMemory(m_pDoc, &dump, &size);
    if (dump && size > 0) m_vBuffer.assign(dump, dump + size);
    if (dump) xmlFree(dump);
    if (m_vBuffer.empty()) return nullptr;
    m_vBuffer.push_back('\0');
    return m_vBuffer.data();
}

bool C_Xml::loadXML(const char *text) {
    // The old document goes first, even when text is null or does not parse, so a failed load
    // leaves no stale content.
    if (m_pDoc) xmlFreeDoc(m_pDoc);
    m_pDoc = nullptr;
    if (!text) return false;
    const std::size_t length = std::strlen(text);
    if (length > INT_MAX) return false;
    // Replies come from the network: no network access, no entity substitution, no DTD
    // loading, and no error text on standard error (it is the CUPS log).
    m_pDoc = xmlReadMemory(text, static_cast<int>(length), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    return m_pDoc != nullptr;
}

xmlNodePtr C_Xml::getRootElement() {
    return m_pDoc ? xmlDocGetRootElement(m_pDoc) : nullptr;
}

xmlNodePtr C_Xml::createElement(const char *name) {
    return createElement(name, nullptr);
}

xmlNodePtr C_Xml::createElement(const char *name, xmlNsPtr ns) {
    if (!name) return nullptr;
    return xmlNewDocNode(m_pDoc, ns, X(name), nullptr);
}

xmlNodePtr C_Xml::appendChild(xmlNodePtr child, xmlNodePtr parent) {
    if (!child || !parent) return nullptr;
    return xmlAddChild(parent, child);
}

int C_Xml::setNameSpace(const char *prefix, const char *uri, xmlNodePtr node) {
    if (!node) return 0;
    xmlNewNs(node, X(uri), X(prefix));
    return 1;
}

int C_Xml::setAttribute(const char *name, const char *value, xmlNodePtr node) {
    if (!IsElement(node) || !name) return 0;
    return xmlSetProp(node, X(name), X(value)) ? 1 : 0;
}

int C_Xml::getAttribute(const char *name, std::string &text, xmlNodePtr node) {
    if (!IsElement(node) || !name) return 0;
    xmlChar *value = xmlGetProp(node, X(name));
    if (!value) return 0;
    text = C(value);
    xmlFree(value);
    return 1;
}

xmlNodePtr C_Xml::selectSingleNode(const char *name, xmlNodePtr node) {
    if (!node || !name) return nullptr;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        // libxml2 keeps the prefix apart from the name, so "Body" matches a SOAP-ENV:Body element.
        if (IsElement(child) && std::strcmp(C(child->name), name) == 0) return child;
    }
    return nullptr;
}

void C_Xml::get_text(std::string &text, xmlNsPtr ns) {
    if (ns && ns->href) text = C(ns->href);
}

void C_Xml::get_childNodes(std::vector<xmlNodePtr> &list, xmlNodePtr node) {
    if (!node) return;
    for (xmlNodePtr child = node->children; child; child = child->next) list.push_back(child);
}

// The walk starts at the namespace the element itself uses and follows the declaration chain, so
// it lists that one and those declared after it. In the template this gives SOAP-ENV, then xop,
// then the ordo declaration that setNameSpace appends.
void C_Xml::get_Namespaces(std::vector<xmlNsPtr> &list, xmlNodePtr node) {
    if (!IsElement(node)) return;
    for (xmlNsPtr ns = node->ns; ns; ns = ns->next) list.push_back(ns);
}

bool C_SoapXml::IsPrefix(const char *name) {
    return name && std::strchr(name, ':');
}

xmlNodePtr C_SoapXml::appendElement(const char *name, xmlNodePtr parent, xmlNsPtr ns) {
    if (!parent) return nullptr;
    xmlNodePtr element = createElement(name, ns);
    if (!element) return nullptr;
    if (!appendChild(element, parent)) {
        // Nothing else owns an element that could not be attached.
        xmlFreeNode(element);
        return nullptr;
    }
    return element;
}

xmlNodePtr C_SoapXml::getBodyNode() {
    return getNode("Body", getEnvelopeNode());
}

int C_SoapXml::createSoapTemplateXml() {
    return LoadXml(kEnvelopeTemplate.c_str());
}

xmlNodePtr C_SoapXml::lookChildNode(const char *name, xmlNodePtr node) {
    if (!node || !name) return nullptr;
    if (xmlNodePtr direct = getNode(name, node)) return direct;
    std::vector<xmlNodePtr> children;
    getchildNodes(children, node);
    for (xmlNodePtr child : children) {
        if (xmlNodePtr found = lookChildNode(name, child)) return found;
    }
    return nullptr;
}

// Searches the node's own list before its children, in document order. Null is for the outer call
// only: the recursion hands on real children, and text nodes among them yield an empty list.
xmlNsPtr C_SoapXml::getAttributeNS(const char *uri, xmlNodePtr node) {
    if (!uri) return nullptr;
    if (!node) node = getEnvelopeNode();
    if (!node) return nullptr;
    std::vector<xmlNsPtr> namespaces;
    getNameSpaces(namespaces, node);
    for (xmlNsPtr ns : namespaces) {
        std::string text;
        getText(text, ns);
        if (ns->href && text == uri) return ns;
    }
    std::vector<xmlNodePtr> children;
    getchildNodes(children, node);
    for (xmlNodePtr child : children) {
        if (xmlNsPtr found = getAttributeNS(uri, child)) return found;
    }
    return nullptr;
}

xmlNsPtr C_SoapXml::getNameSpace(const char *prefix, xmlNodePtr node) {
    if (!prefix) return nullptr;
    if (!node) node = getEnvelopeNode();
    std::vector<xmlNsPtr> namespaces;
    getNameSpaces(namespaces, node);
    const std::string wanted = makeXmlnsNS(prefix);
    for (xmlNsPtr ns : namespaces) {
        if (ns->prefix && wanted == C(ns->prefix)) return ns;
    }
    return nullptr;
}

// Names match by local name only; the namespace merely has to be declared in the document.
xmlNodePtr C_SoapXml::getNodeNS(const char *name, const char *uri, xmlNodePtr node) {
    if (!node) node = getEnvelopeNode();
    if (!node || !name || IsPrefix(name)) return nullptr;
    if (!getAttributeNS(uri, getEnvelopeNode())) return nullptr;
    if (xmlNodePtr direct = getNode(name, node)) return direct;
    return lookChildNode(name, node);
}

// Returns 1 when OrdoMessage and OrdoData both hang under Body. A document that already has a root
// is extended, not replaced.
int C_SoapXml::createOrdoTemplateXml(const char *uri) {
    if (!uri) return 0;
    xmlNodePtr envelope = getEnvelopeNode();
    if (!envelope) {
        createSoapTemplateXml();
        envelope = getEnvelopeNode();
    }
    xmlNsPtr ns = nullptr;
    if (envelope) {
        // The declaration must exist before the elements, since they take the ns pointer itself;
        // setNameSpace returns no pointer, so it is looked up again.
        setNameSpace(kOrdoPrefix, uri, envelope);
        ns = getNameSpace(kOrdoPrefix, envelope);
    }
    xmlNodePtr body = getBodyNode();
    if (!body || !ns) return 0;
    xmlNodePtr message = appendElement("OrdoMessage", body, ns);
    return appendElement("OrdoData", message, ns) ? 1 : 0;
}

int C_SoapXml::CreateXop(const char *uri, const char *cid) {
    int result = createOrdoTemplateXml(uri);
    xmlNodePtr data = getNodeNS("OrdoData", uri, nullptr);
    xmlNsPtr xop = getAttributeNS(kXopIncludeNamespace, getEnvelopeNode());
    if (data && xop) {
        xmlNodePtr include = appendElement("Include", data, xop);
        // With cid "part1" the attribute becomes href="cid:part1". A null include makes
        // setAttribute return 0.
        const std::string href = std::string(kReferenceScheme) + (cid ? cid : "");
        result = setAttribute("href", href.c_str(), include);
    }
    return result;
}

// Descends from Body through OrdoMessageResponse and OrdoData to Include, each step searching the
// whole subtree of the one before. Without a Body, getNodeNS gets null and searches from the
// envelope. out is written only on success.
int C_SoapXml::ParseXop(const char *uri, std::string &out) {
    xmlNodePtr response = getNodeNS("OrdoMessageResponse", uri, getBodyNode());
    if (!response) return 0;
    xmlNodePtr data = getNodeNS("OrdoData", uri, response);
    if (!data) return 0;
    xmlNodePtr include = getNodeNS("Include", kXopIncludeNamespace, data);
    std::string href;
    if (!getAttribute("href", href, include)) return 0;
    // Text before the scheme is ignored: "cid:part1" has at = 0 and skips 4 characters, leaving
    // "part1". A bare "cid:" gives an empty ID and still returns 1.
    const std::size_t at = href.find(kReferenceScheme);
    if (at == std::string::npos) return 0;
    out = href.substr(at + std::strlen(kReferenceScheme));
    return 1;
}
