/*
 * Formats the parts of an archival PDF that are neither pages nor fonts: dates, the XMP packet and
 * the gray ICC profile. Both date notations start from the same shifted time, and each text of
 * `info` that enters the packet goes through CleanInfoText before its markup characters are
 * escaped. The PDF builder puts the same cleaned texts and the same moment into the information
 * dictionary, so a change to the cleaning or the time shift reaches both places.
 */
#include "host/documents/pdf/archival_metadata.h"

#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/documents/utf8_text.h"

namespace host::pdf {
namespace {

// The local time of the document's moment, as its own offset says.
std::tm LocalTime(const PdfDocumentInfo& info) {
  // With the offset added first, gmtime_r yields local fields without consulting the machine's
  // time zone. 08:03:45 UTC with an offset of 60 minutes gains 3600 seconds and reads 09:03:45.
  const std::time_t shifted = static_cast<std::time_t>(info.created + std::int64_t(info.utcOffsetMinutes) * 60);
  std::tm parts{};
  gmtime_r(&shifted, &parts);
  return parts;
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  // Cleaning comes first, so the loop sees valid UTF-8 and may go byte by byte: none of the five
  // ASCII characters can be part of a longer sequence.
  for (char c : CleanInfoText(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string CleanInfoText(const std::string& text) {
  std::string out;
  // An unwanted character becomes a space instead of vanishing, so two words parted by a form feed
  // do not run together.
  DecodeUtf8(text, [&out](char32_t c) {
    // XML 1.0 carries no C0 control but tab and line breaks, nor U+FFFE and U+FFFF.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F || c == 0xFFFE || c == 0xFFFF) c = ' ';
    AppendUtf8(out, c);
  });
  return out;
}

std::string PdfDate(const PdfDocumentInfo& info) {
  const std::tm t = LocalTime(info);
  // The sign is printed on its own, so hours and minutes must come from the absolute value: -90
  // gives "-01'30'", where dividing the signed number would put a minus before the minutes too.
  const int offset = std::abs(info.utcOffsetMinutes);
  char text[96];
  std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d%c%02d'%02d'", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, info.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::string XmpDate(const PdfDocumentInfo& info) {
  const std::tm t = LocalTime(info);
  const int offset = std::abs(info.utcOffsetMinutes);
  // Eight ints of at most 11 characters, seven separators and signs and the terminator make 96.
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, info.utcOffsetMinutes < 0 ? '-' : '+', offset / 60,
                offset % 60);
  return text;
}

std::string XmpPacket(const PdfDocumentInfo& info) {
  const std::string date = XmpDate(info);
  std::string x =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
      "<pdfaid:part>2</pdfaid:part>\n"
      "<pdfaid:conformance>B</pdfaid:conformance>\n"
      "<dc:format>application/pdf</dc:format>\n";
  // Empty texts get no element, just as the builder gives them no key in the information
  // dictionary; the two have to agree in PDF/A.
  if (!info.title.empty()) {
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscaped(info.title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
  }
  if (!info.author.empty()) {
    x += "<dc:creator><rdf:Seq><rdf:li>" + XmlEscaped(info.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
  }
  if (!info.subject.empty()) {
    x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscaped(info.subject) +
         "</rdf:li></rdf:Alt></dc:description>\n";
  }
  if (!info.keywords.empty()) x += "<pdf:Keywords>" + XmlEscaped(info.keywords) + "</pdf:Keywords>\n";
  x += "<pdf:Producer>" + XmlEscaped(info.producer) + "</pdf:Producer>\n";
  x += "<xmp:CreatorTool>" + XmlEscaped(info.producer) + "</xmp:CreatorTool>\n";
  x += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n";
  x += "<xmp:ModifyDate>" + date + "</xmp:ModifyDate>\n";
  x += "<xmp:MetadataDate>" + date + "</xmp:MetadataDate>\n";
  x += "</rdf:Description>\n"
       "</rdf:RDF>\n"
       "</x:xmpmeta>\n"
       "<?xpacket end=\"r\"?>";
  return x;
}

std::string GrayOutputProfile() {
  std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)> curve(cmsBuildGamma(nullptr, 2.2), cmsFreeToneCurve);
  if (!curve) throw std::runtime_error("no tone curve for the output intent");
  std::unique_ptr<void, decltype(&cmsCloseProfile)> profile(cmsCreateGrayProfile(cmsD50_xyY(), curve.get()),
                                                            cmsCloseProfile);
  if (!profile) throw std::runtime_error("no ICC profile for the output intent");
  // Version 2 profiles are read by every reader an archive may use.
  cmsSetProfileVersion(profile.get(), 2.1);
  // The first call, without a buffer, only asks for the size; the second fills a buffer of that
  // size.
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) {
    throw std::runtime_error("the ICC profile of the output intent could not be made");
  }
  std::string bytes(size, '\0');
  if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) {
    throw std::runtime_error("the ICC profile of the output intent could not be made");
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace host::pdf
