// The small XML layer of the web-service transport over libxml2: it builds the SOAP envelope
// whose XOP Include points at the binary part of a request, and finds that reference in the
// printer's reply envelope.
#pragma once

#include <string>
#include <vector>

#include <libxml/tree.h>

// The published namespaces the envelope declares.
inline constexpr char kSoapEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kSoapEncodingNamespace[] = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr char kXopIncludeNamespace[] = "http://www.w3.org/2004/08/xop/include";

// One libxml2 document and the buffer its serialised form is written to.
class C_Xml {
public:
    C_Xml();
    virtual ~C_Xml();
    C_Xml(const C_Xml &) = delete;
    C_Xml &operator=(const C_Xml &) = delete;

    // The serialised document, zero-terminated; null when there is nothing to write.
    virtual const char *get_xml();
    // Replaces the document by the parse of a zero-terminated text; false leaves no document.
    virtual bool loadXML(const char *text);
    virtual xmlNodePtr getRootElement();
    virtual xmlNodePtr createElement(const char *name);
    virtual xmlNodePtr createElement(const char *name, xmlNsPtr ns);
    virtual xmlNodePtr appendChild(xmlNodePtr child, xmlNodePtr parent);
    virtual int setNameSpace(const char *prefix, const char *uri, xmlNodePtr node);
    virtual int setAttribute(const char *name, const char *value, xmlNodePtr node);
    virtual int getAttribute(const char *name, std::string &text, xmlNodePtr node);
    // First element child of node with that local name.
    virtual xmlNodePtr selectSingleNode(const char *name, xmlNodePtr node);
    virtual void get_text(std::string &text, xmlNsPtr ns);
    virtual void get_childNodes(std::vector<xmlNodePtr> &list, xmlNodePtr node);
    virtual void get_Namespaces(std::vector<xmlNsPtr> &list, xmlNodePtr node);

private:
    xmlDocPtr m_pDoc = nullptr;
    std::vector<char> m_vBuffer;
};

// The operations the exchange uses, each returning 0 or null for a null node.
class C_XmlWrapper {
public:
    C_XmlWrapper() = default;
    virtual ~C_XmlWrapper() = default;

    xmlNodePtr getNode(const char *name, xmlNodePtr node) {
        return m_xml.selectSingleNode(name, node);
    }
    int setAttribute(const char *name, const char *value, xmlNodePtr node) {
        return m_xml.setAttribute(name, value, node);
    }
    int setNameSpace(const char *prefix, const char *uri, xmlNodePtr node) {
        return m_xml.setNameSpace(prefix, uri, node);
    }
    xmlNodePtr appendChild(xmlNodePtr child, xmlNodePtr parent) {
        return m_xml.appendChild(child, parent);
    }
    xmlNodePtr createElement(const char *name, xmlNsPtr ns) {
        return m_xml.createElement(name, ns);
    }
    xmlNodePtr getRootElement() { return m_xml.getRootElement(); }
    int LoadXml(const char *text) { return m_xml.loadXML(text) ? 1 : 0; }
    void getchildNodes(std::vector<xmlNodePtr> &list, xmlNodePtr node) {
        m_xml.get_childNodes(list, node);
    }
    void getNameSpaces(std::vector<xmlNsPtr> &list, xmlNodePtr node) {
        m_xml.get_Namespaces(list, node);
    }
    const char *GetXml() { return m_xml.get_xml(); }
    void getText(std::string &text, xmlNsPtr ns) { m_xml.get_text(text, ns); }
    int getAttribute(const char *name, std::string &text, xmlNodePtr node) {
        return m_xml.getAttribute(name, text, node);
    }

private:
    C_Xml m_xml;
};

// The SOAP envelope with the protocol elements and the XOP reference.
class C_SoapXml : public C_XmlWrapper {
public:
    static bool IsPrefix(const char *name);
    xmlNodePtr appendElement(const char *name, xmlNodePtr parent, xmlNsPtr ns);
    xmlNodePtr getEnvelopeNode() { return getRootElement(); }
    xmlNodePtr getBodyNode();
    int createSoapTemplateXml();
    static std::string makeXmlnsNS(const char *prefix) { return prefix ? prefix : ""; }
    // Depth-first search by local name: the direct children first, then each child's subtree.
    xmlNodePtr lookChildNode(const char *name, xmlNodePtr node);
    // First namespace with that URI from node down (node null: the envelope).
    xmlNsPtr getAttributeNS(const char *uri, xmlNodePtr node);
    xmlNsPtr getNameSpace(const char *prefix, xmlNodePtr node);
    // Element by local name below node, provided the namespace uri is declared somewhere.
    xmlNodePtr getNodeNS(const char *name, const char *uri, xmlNodePtr node);
    int createOrdoTemplateXml(const char *uri);
    // Builds the request envelope whose Include points at "cid:" + cid; 1 on success.
    int CreateXop(const char *uri, const char *cid);
    // The content ID a reply envelope refers to, without "cid:"; 1 when found.
    int ParseXop(const char *uri, std::string &out);
};
