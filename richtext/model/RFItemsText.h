// The characters a document's items hold, as RTF keeps them whatever layout a reader gives tables, breaks and
// list markers.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

class TCustomRFData;

// The text of the document's text items and of the items a text export keeps (labels, tabs), the cells of
// tables in their place, each paragraph that holds any on a line of its own.
WideString RFItemsText(TCustomRFData& doc);

}  // namespace qz
