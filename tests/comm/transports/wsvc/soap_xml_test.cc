// The SOAP envelope of a request, and the reference found in reply envelopes.
#include <string>

#include <gtest/gtest.h>

#include "comm/transports/soap_xml.h"
#include "tests/support/test_util.h"

namespace {

// The same string is given to CreateXop and ParseXop, because a reply reference counts only when
// the reply binds its ordo prefix to exactly the namespace the caller asks for.
const std::string kAdmin = "http://192.0.2.7/ordo-brnt/admin";

TEST(SoapXml, RequestEnvelopeIsTheTemplateWithTheProtocolElementsAndInclude) {
    C_SoapXml soap;
    // The content id is passed bare; the builder puts "cid:" in front of it, as the expected href
    // below shows. A return of 1 means success throughout this class.
    ASSERT_EQ(soap.CreateXop(kAdmin.c_str(), "20260101_120000_42@body"), 1);
    const char *xml = soap.GetXml();
    ASSERT_NE(xml, nullptr);
    // The comparison is byte for byte, so the line break after the declaration and the one at the
    // very end count as much as the elements do.
    EXPECT_EQ(std::string(xml),
              "<?xml version=\"1.0\"?>\n"
              "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
              "xmlns:ordo=\"http://192.0.2.7/ordo-brnt/admin\" "
              "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
              "<SOAP-ENV:Header/><SOAP-ENV:Body><ordo:OrdoMessage><ordo:OrdoData>"
              "<xop:Include href=\"cid:20260101_120000_42@body\"/>"
              "</ordo:OrdoData></ordo:OrdoMessage></SOAP-ENV:Body></SOAP-ENV:Envelope>\n");
}

// A reply envelope around an Include; ns is declared on the envelope unless onResponse.
std::string Reply(const std::string &ns, const std::string &include, bool onResponse = false) {
    // The declaration is built once and inserted in exactly one of two places. Either way it is in
    // scope for the response element and for the OrdoData inside it, so both forms must parse
    // alike.
    const std::string decl = "xmlns:ordo=\"" + ns + "\"";
    return "<?xml version=\"1.0\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"" +
           (onResponse ? "" : " " + decl) +
           "><SOAP-ENV:Header/><SOAP-ENV:Body><ordo:OrdoMessageResponse" +
           (onResponse ? " " + decl : "") + "><ordo:OrdoData>" + include +
           "</ordo:OrdoData></ordo:OrdoMessageResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

TEST(SoapXml, ReplyReferenceIsFoundOnlyUnderTheRequestsNamespace) {
    struct Case {
        const char *what;
        std::string xml;
        int result;
        std::string reference;
    };
    const std::string include = "<xop:Include href=\"cid:reply-1@body\"/>";
    // A reference is whatever follows the first "cid:" in the href. In "x-cid-cid:a cid:b" the
    // leading "x-cid-" does not match because a hyphen follows "cid", so the text after the next
    // one, "a cid:b", is returned with its later "cid:" untouched. Both wrong namespaces differ
    // from kAdmin in one part only: the host or the last path element.
    const Case cases[] = {
        {"namespace on the envelope", Reply(kAdmin, include), 1, "reply-1@body"},
        {"namespace on the response element", Reply(kAdmin, include, true), 1, "reply-1@body"},
        {"another host", Reply("http://192.0.2.8/ordo-brnt/admin", include), 0, ""},
        {"the other channel", Reply("http://192.0.2.7/ordo-brnt/resource", include), 0, ""},
        {"href without cid:", Reply(kAdmin, "<xop:Include href=\"reply-1@body\"/>"), 0, ""},
        {"Include without href", Reply(kAdmin, "<xop:Include/>"), 0, ""},
        {"text before cid:", Reply(kAdmin, "<xop:Include href=\"x-cid-cid:a cid:b\"/>"), 1,
         "a cid:b"},
        {"Include nested deeper", Reply(kAdmin, "<w><xop:Include href=\"cid:deep\"/></w>"), 1,
         "deep"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        C_SoapXml soap;
        // Each row is well-formed XML and must load, so a result of 0 further down comes from the
        // lookup and not from the parser.
        ASSERT_EQ(soap.LoadXml(c.xml.c_str()), 1);
        std::string out;
        EXPECT_EQ(soap.ParseXop(kAdmin.c_str(), out), c.result);
        EXPECT_EQ(out, c.reference);
    }
}

TEST(SoapXml, TextThatIsNotWellFormedLeavesNoDocument) {
    // One object takes all three texts in turn, so a failed load must also leave it fit for the
    // next one.
    C_SoapXml soap;
    for (const char *text : {"<a><b></a>", "", "not xml"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(soap.LoadXml(text), 0);
        EXPECT_EQ(soap.getRootElement(), nullptr);
        std::string out;
        // With no document loaded, the lookup reports 0 instead of following a null root.
        EXPECT_EQ(soap.ParseXop(kAdmin.c_str(), out), 0);
    }
    EXPECT_EQ(soap.LoadXml(nullptr), 0);
}

// A reply is untrusted: an external entity must not pull a local file into the document.
TEST(SoapXml, ReplyEntitiesAreNotLoaded) {
    zv::test::TempDir dir;
    const std::string secret = dir.file("secret");
    zv::test::writeFile(secret, "SECRET-7731");
    // The DOCTYPE has to stand between the XML declaration and the root element. Reply starts with
    // a declaration of its own, 21 characters and a line break, so substr(22) drops it and leaves
    // a single one at the top.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE SOAP-ENV:Envelope [\n"
        "<!ENTITY leak SYSTEM \"file://" +
        secret + "\">\n]>\n" +
        Reply(kAdmin, "<xop:Include href=\"cid:x\"/><t>&leak;</t>").substr(22);
    C_SoapXml soap;
    // The load must succeed, or the search for the marker at the end would have no document to
    // look through.
    ASSERT_EQ(soap.LoadXml(xml.c_str()), 1);
    std::string out;
    // The entity sits beside the Include within OrdoData, and its presence must not disturb the
    // lookup of the reference.
    EXPECT_EQ(soap.ParseXop(kAdmin.c_str(), out), 1);
    EXPECT_EQ(out, "x");
    const char *dump = soap.GetXml();
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(std::string(dump).find("SECRET-7731"), std::string::npos);
}

}  // namespace
