/*
 * Builds the URI and JSON body of each kind of request and picks the service's JSON replies apart.
 * Texts are held wide and become UTF-8 here. Members with an empty text are left out of a body.
 * CJsonResult tests the shape of a reply before reading it, so an unexpected reply counts as a
 * failure instead of throwing.
 */
#include "datamgmt/RESTParams.h"

#include <cpprest/uri_builder.h>

#include "platform/text/Text.h"

namespace {

web::json::value OwnerActionBody(const std::wstring& strOwner, const std::wstring& strAction) {
  if (strOwner.empty() && strAction.empty()) return web::json::value::null();
  web::json::value body = web::json::value::object();
  if (!strOwner.empty()) body[U("owner")] = web::json::value::string(plat::ToUtf8(strOwner));
  if (!strAction.empty()) body[U("action")] = web::json::value::string(plat::ToUtf8(strAction));
  return body;
}

}  // namespace

web::json::value CRESTParams::GetBody() const { return web::json::value::null(); }

bool CRESTParams::HasBody() const { return false; }

utility::string_t CKORVOParamsGET::GetUri() const {
  web::uri_builder builder{web::uri(plat::ToUtf8(m_strPath))};
  // A query already in m_strPath is kept and extended. The last argument asks for encoding, so an
  // '&' or '=' inside a value cannot start another parameter.
  for (const auto& [strName, strValue] : m_vecQuery)
    builder.append_query(plat::ToUtf8(strName), plat::ToUtf8(strValue), true);
  return builder.to_string();
}

utility::string_t CKORVOParamsPUT::GetUri() const { return plat::ToUtf8(m_strPath); }

web::json::value CKORVOParamsPUT::GetBody() const { return OwnerActionBody(m_strOwner, m_strAction); }

web::json::value CKORVOParamsMove::GetBody() const {
  // The base body is null when owner and action are both empty; the is_object test then keeps it
  // null instead of adding a path.
  web::json::value body = CKORVOParamsPUT::GetBody();
  if (!m_strDestination.empty() && body.is_object())
    body[U("path")] = web::json::value::string(plat::ToUtf8(m_strDestination));
  return body;
}

utility::string_t CKORVOParamsPOST::GetUri() const { return plat::ToUtf8(m_strPath); }

web::json::value CKORVOParamsPOST::GetBody() const {
  // Owner and identifier alone decide whether there is a body: a folder without either still gives
  // null.
  if (m_strOwner.empty() && m_strId.empty()) return web::json::value::null();
  web::json::value body = web::json::value::object();
  if (!m_strOwner.empty()) body[U("owner")] = web::json::value::string(plat::ToUtf8(m_strOwner));
  if (!m_strId.empty()) body[U("id")] = web::json::value::string(plat::ToUtf8(m_strId));
  if (!m_strFolder.empty()) body[U("path")] = web::json::value::string(plat::ToUtf8(m_strFolder));
  return body;
}

utility::string_t CKORVOParamsDELETE::GetUri() const { return plat::ToUtf8(m_strPath); }

web::json::value CKORVOParamsDeleteCtTask::GetBody() const { return OwnerActionBody(m_strOwner, m_strAction); }

bool CJsonResult::IsSuccess() const {
  if (!m_value.is_object() || !m_value.has_field(U("code"))) return false;
  const web::json::value& code = m_value.at(U("code"));
  // as_integer throws for other types, so is_integer is tested first; a code sent as the string
  // "200" is no success.
  return code.is_integer() && code.as_integer() == 200;
}

bool CJsonResult::HasResult() const { return m_value.is_object() && m_value.has_field(U("result")); }

web::json::value CJsonResult::GetResult() const {
  return HasResult() ? m_value.at(U("result")) : web::json::value::null();
}

namespace korvo {

std::string EncodePathSegment(const std::wstring& strSegment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // "." and ".." alone would be taken as dot segments of the path.
  const bool bDotsOnly = strSegment == L"." || strSegment == L"..";
  std::string encoded;
  // The bytes must be unsigned: a byte from 0x80 up would be negative as a signed char, and c >> 4
  // would fall outside kHex. U+00E9 is two bytes in UTF-8 and becomes "%C3%A9".
  for (const unsigned char c : plat::ToUtf8(strSegment)) {
    const bool bUnreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '-' || (c == '.' && !bDotsOnly) || c == '_' || c == '~';
    if (bUnreserved) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      // The high half of the byte comes first: '/' is 0x2F, which gives kHex[2] and kHex[15], so
      // "a/b" becomes "a%2Fb" and stays one segment.
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return encoded;
}

}  // namespace korvo
