/*
 * Paints the label's markup in the compact profile without pictures and turns anchor clicks into
 * opened links. A click must hold "://" or "mailto:"; it is then tested for two file prefixes and
 * last treated as a plain address.
 */
#include "htmlmarkup/SB_markuplabel.h"

#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

// The link without the first `prefix` + "://" (any case), or empty when it does not hold the prefix.
AnsiString WithoutPrefix(const AnsiString& link, const AnsiString& prefix) {
  const AnsiString lower = AnsiLowerCase(link);
  if (lower.find(AnsiLowerCase(prefix)) == AnsiString::npos) return {};
  const std::size_t at = lower.find(AnsiLowerCase(prefix) + "://");
  if (at == AnsiString::npos) return link;
  return link.substr(0, at) + link.substr(at + prefix.size() + 3);
}

}  // namespace

bool TSBHTM::PaintMarkup(TCanvas* canvas, TMarkupParams& p) {
  p.Profile = TMarkupProfile::Compact;
  p.Images = nullptr;
  return TMarkupLabel::PaintMarkup(canvas, p);
}

void TSBHTM::AnchorClicked(const AnsiString& a) {
  if (a.find("://") == AnsiString::npos && a.find("mailto:") == AnsiString::npos) return;
  for (const char* prefix : {"SHOpenFolderAndSelectItems", "fileselect"}) {
    const AnsiString file = WithoutPrefix(a, prefix);
    if (file.empty()) continue;
    if (IsOpenableLink(file)) LinkOpenProc(file, true);
    if (OnLinkOpened) OnLinkOpened(nullptr);
    return;
  }
  const AnsiString lower = AnsiLowerCase(a);
  const std::size_t at = lower.find("file://");
  const AnsiString target = at == AnsiString::npos ? a : a.substr(0, at) + a.substr(at + 7);
  if (IsOpenableLink(target)) LinkOpenProc("\"" + target + "\"", false);
  if (OnLinkOpened) OnLinkOpened(nullptr);
}

}  // namespace qz
