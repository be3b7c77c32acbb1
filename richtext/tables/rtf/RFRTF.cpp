/*
 * Reads an RTF stream byte by byte and reports text, pictures, objects, tables, notes and fields
 * through event handlers, without building a document itself. Parse hands a byte to the group,
 * control word or character routines; Dispatch looks a control word up in a sorted keyword table,
 * whose entry leads to a character, a destination change or a property. The reader state holds the
 * current destination and formatting: OpenGroup saves a copy and CloseGroup restores it, while the
 * font, color, style and list tables belong to the reader and outlast the groups. Text gathers in
 * a buffer that is delivered before character formatting changes, so a handler sees the state the
 * text was written in. ReadFromStream clears all this first and answers an error code.
 */
#include "richtext/tables/rtf/RFRTF.h"

#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/model/RFUnicode.h"

#include "platform/controls/Metafile.h"
#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace qz {

namespace {

// The keyword table in its written order: characters, Unicode characters, special words, destinations and
// formatting properties.
const TRFRTFsymbol KeywordRows[] = {
    {"tab", 0, false, rtf_kk_Char, 9, 0},
    {"par", 0, false, rtf_kk_Char, 10, 0},
    {"sect", 0, false, rtf_kk_Char, 10, 0},
    {"\n", 0, false, rtf_kk_Char, 10, 0},
    {"\r", 0, false, rtf_kk_Char, 10, 0},
    {"line", 0, false, rtf_kk_Char, 13, 0},
    {"\\", 0, false, rtf_kk_Char, 92, 0},
    {"{", 0, false, rtf_kk_Char, 123, 0},
    {"}", 0, false, rtf_kk_Char, 125, 0},
    {"bullet", 0, false, rtf_kk_Char, 149, 0},
    {"~", 0, false, rtf_kk_Char, 160, 0},
    {"emspace", 8195, false, rtf_kk_UnicodeChar, 32, 0},
    {"enspace", 8194, false, rtf_kk_UnicodeChar, 32, 0},
    {"qmspace", 8197, false, rtf_kk_UnicodeChar, 32, 0},
    {"_", 8209, false, rtf_kk_UnicodeChar, 45, 0},
    {"lquote", 8216, false, rtf_kk_UnicodeChar, 145, 0},
    {"rquote", 8217, false, rtf_kk_UnicodeChar, 146, 0},
    {"ldblquote", 8220, false, rtf_kk_UnicodeChar, 147, 0},
    {"rdblquote", 8221, false, rtf_kk_UnicodeChar, 148, 0},
    {"endash", 8211, false, rtf_kk_UnicodeChar, 150, 0},
    {"emdash", 8212, false, rtf_kk_UnicodeChar, 151, 0},
    {"-", 173, false, rtf_kk_UnicodeChar, 173, 0},
    {"bin", 0, false, rtf_kk_Special, 0, 0},
    {"'", 0, false, rtf_kk_Special, 1, 0},
    {"*", 0, false, rtf_kk_Special, 2, 0},
    {"shppict", 0, false, rtf_kk_Destination, 1, 0},
    {"nonshppict", 0, false, rtf_kk_Destination, 2, 0},
    {"pict", 0, false, rtf_kk_Destination, 3, 0},
    {"fonttbl", 0, false, rtf_kk_Destination, 5, 0},
    {"stylesheet", 0, false, rtf_kk_Destination, 6, 0},
    {"colortbl", 0, false, rtf_kk_Destination, 7, 0},
    {"bkmkstart", 0, false, rtf_kk_Destination, 11, 0},
    {"field", 0, false, rtf_kk_Destination, 12, 0},
    {"fldinst", 0, false, rtf_kk_Destination, 13, 0},
    {"fldrslt", 0, false, rtf_kk_Destination, 14, 0},
    {"nesttableprops", 0, false, rtf_kk_Destination, 15, 0},
    {"header", 0, false, rtf_kk_Destination, 16, 0},
    {"footer", 0, false, rtf_kk_Destination, 17, 0},
    {"footnote", 0, false, rtf_kk_Destination, 18, 0},
    {"pntxta", 0, false, rtf_kk_Destination, 19, 0},
    {"pntxtb", 0, false, rtf_kk_Destination, 20, 0},
    {"pn", 0, false, rtf_kk_Destination, 21, 0},
    {"listtable", 0, false, rtf_kk_Destination, 23, 0},
    {"list", 0, false, rtf_kk_Destination, 24, 0},
    {"listname", 1, false, rtf_kk_Destination, 25, 0},
    {"listlevel", 0, false, rtf_kk_Destination, 26, 0},
    {"leveltext", 0, false, rtf_kk_Destination, 27, 0},
    {"levelnumbers", 0, false, rtf_kk_Destination, 28, 0},
    {"listoverridetable", 0, false, rtf_kk_Destination, 29, 0},
    {"listoverride", 0, false, rtf_kk_Destination, 30, 0},
    {"lfolevel", 0, false, rtf_kk_Destination, 31, 0},
    {"object", 0, false, rtf_kk_Destination, 32, 0},
    {"objdata", 0, false, rtf_kk_Destination, 33, 0},
    {"result", 0, false, rtf_kk_Destination, 34, 0},
    {"upr", 0, false, rtf_kk_Destination, 35, 0},
    {"ud", 0, false, rtf_kk_Destination, 36, 0},
    {"nonesttables", 0, false, rtf_kk_Destination, 4, 0},
    {"author", 0, false, rtf_kk_Destination, 4, 0},
    {"buptim", 0, false, rtf_kk_Destination, 4, 0},
    {"comment", 0, false, rtf_kk_Destination, 4, 0},
    {"creatim", 0, false, rtf_kk_Destination, 4, 0},
    {"doccomm", 0, false, rtf_kk_Destination, 4, 0},
    {"footerf", 0, false, rtf_kk_Destination, 4, 0},
    {"footerl", 0, false, rtf_kk_Destination, 4, 0},
    {"footerr", 0, false, rtf_kk_Destination, 4, 0},
    {"ftncn", 0, false, rtf_kk_Destination, 4, 0},
    {"ftnsep", 0, false, rtf_kk_Destination, 4, 0},
    {"ftnsepc", 0, false, rtf_kk_Destination, 4, 0},
    {"headerf", 0, false, rtf_kk_Destination, 4, 0},
    {"headerl", 0, false, rtf_kk_Destination, 4, 0},
    {"headerr", 0, false, rtf_kk_Destination, 4, 0},
    {"info", 0, false, rtf_kk_Destination, 4, 0},
    {"keywords", 0, false, rtf_kk_Destination, 4, 0},
    {"operator", 0, false, rtf_kk_Destination, 4, 0},
    {"printim", 0, false, rtf_kk_Destination, 4, 0},
    {"private1", 0, false, rtf_kk_Destination, 4, 0},
    {"revtim", 0, false, rtf_kk_Destination, 4, 0},
    {"rxe", 0, false, rtf_kk_Destination, 4, 0},
    {"subject", 0, false, rtf_kk_Destination, 4, 0},
    {"tc", 0, false, rtf_kk_Destination, 4, 0},
    {"title", 0, false, rtf_kk_Destination, 4, 0},
    {"txe", 0, false, rtf_kk_Destination, 4, 0},
    {"xe", 0, false, rtf_kk_Destination, 4, 0},
    {"pntext", 0, false, rtf_kk_Destination, 4, 0},
    {"listtext", 0, false, rtf_kk_Destination, 4, 0},
    {"b", 1, false, rtf_kk_Property, 0, 1},
    {"i", 1, false, rtf_kk_Property, 1, 1},
    {"strike", 1, false, rtf_kk_Property, 2, 1},
    {"ul", 1, false, rtf_kk_Property, 3, 1},
    {"ulnone", 0, true, rtf_kk_Property, 3, 1},
    {"uld", 3, false, rtf_kk_Property, 4, 1},
    {"uldash", 5, false, rtf_kk_Property, 4, 1},
    {"uldashd", 9, false, rtf_kk_Property, 4, 1},
    {"uldashdd", 11, false, rtf_kk_Property, 4, 1},
    {"uldb", 2, false, rtf_kk_Property, 4, 1},
    {"ulldash", 7, false, rtf_kk_Property, 4, 1},
    {"ulth", 1, false, rtf_kk_Property, 4, 1},
    {"ulthd", 4, false, rtf_kk_Property, 4, 1},
    {"ulthdash", 6, false, rtf_kk_Property, 4, 1},
    {"ulthdashd", 10, false, rtf_kk_Property, 4, 1},
    {"ulthdashdd", 12, false, rtf_kk_Property, 4, 1},
    {"ulthldash", 8, false, rtf_kk_Property, 4, 1},
    {"ulc", 0, false, rtf_kk_Property, 5, 1},
    {"ltrch", 1, true, rtf_kk_Property, 6, 1},
    {"rtlch", 2, true, rtf_kk_Property, 6, 1},
    {"charscalex", 100, false, rtf_kk_Property, 7, 1},
    {"expndtw", 0, false, rtf_kk_Property, 8, 1},
    {"sub", 1, true, rtf_kk_Property, 9, 1},
    {"super", 2, true, rtf_kk_Property, 9, 1},
    {"nosupersub", 0, true, rtf_kk_Property, 9, 1},
    {"up", 6, false, rtf_kk_Property, 10, 1},
    {"dn", 6, false, rtf_kk_Property, 11, 1},
    {"caps", 1, false, rtf_kk_Property, 12, 1},
    {"fs", 24, false, rtf_kk_Property, 13, 1},
    {"cf", 0, false, rtf_kk_Property, 14, 1},
    {"chcbpat", 0, false, rtf_kk_Property, 15, 1},
    {"highlight", 0, false, rtf_kk_Property, 16, 1},
    {"lang", 0, false, rtf_kk_Property, 17, 1},
    {"deflang", 0, false, rtf_kk_Property, 18, 0},
    {"sl", 240, false, rtf_kk_Property, 19, 2},
    {"slmult", 1, false, rtf_kk_Property, 20, 2},
    {"li", 0, false, rtf_kk_Property, 21, 2},
    {"ri", 0, false, rtf_kk_Property, 22, 2},
    {"fi", 0, false, rtf_kk_Property, 23, 2},
    {"cols", 1, false, rtf_kk_Property, 24, 0},
    {"pgnx", 0, false, rtf_kk_Property, 25, 0},
    {"pgny", 0, false, rtf_kk_Property, 26, 0},
    {"headery", 720, false, rtf_kk_Property, 27, 0},
    {"footery", 720, false, rtf_kk_Property, 28, 0},
    {"paperw", 12240, false, rtf_kk_Property, 29, 0},
    {"paperh", 15480, false, rtf_kk_Property, 30, 0},
    {"margl", 1800, false, rtf_kk_Property, 31, 0},
    {"margr", 1800, false, rtf_kk_Property, 32, 0},
    {"margt", 1440, false, rtf_kk_Property, 33, 0},
    {"margb", 1440, false, rtf_kk_Property, 34, 0},
    {"pgnstart", 1, false, rtf_kk_Property, 35, 0},
    {"sbknone", 0, true, rtf_kk_Property, 36, 0},
    {"sbkcol", 1, true, rtf_kk_Property, 36, 0},
    {"sbkeven", 2, true, rtf_kk_Property, 36, 0},
    {"sbkodd", 3, true, rtf_kk_Property, 36, 0},
    {"sbkpage", 4, true, rtf_kk_Property, 36, 0},
    {"pgndec", 0, true, rtf_kk_Property, 37, 0},
    {"pgnucrm", 1, true, rtf_kk_Property, 37, 0},
    {"pgnlcrm", 2, true, rtf_kk_Property, 37, 0},
    {"pgnucltr", 3, true, rtf_kk_Property, 37, 0},
    {"pgnlcltr", 4, true, rtf_kk_Property, 37, 0},
    {"facingp", 1, true, rtf_kk_Property, 38, 0},
    {"margmirror", 1, true, rtf_kk_Property, 39, 0},
    {"landscape", 1, true, rtf_kk_Property, 40, 0},
    {"pgwsxn", 0, false, rtf_kk_Property, 185, 0},
    {"pghsxn", 0, false, rtf_kk_Property, 186, 0},
    {"marglsxn", 0, false, rtf_kk_Property, 187, 0},
    {"margrsxn", 0, false, rtf_kk_Property, 188, 0},
    {"margtsxn", 0, false, rtf_kk_Property, 189, 0},
    {"margbsxn", 0, false, rtf_kk_Property, 190, 0},
    {"lndscpsxn", 1, true, rtf_kk_Property, 191, 0},
    {"viewscale", 100, false, rtf_kk_Property, 41, 0},
    {"viewzk", 0, false, rtf_kk_Property, 42, 0},
    {"qc", 2, true, rtf_kk_Property, 43, 2},
    {"ql", 0, true, rtf_kk_Property, 43, 2},
    {"qr", 1, true, rtf_kk_Property, 43, 2},
    {"qj", 3, true, rtf_kk_Property, 43, 2},
    {"ltrpar", 1, true, rtf_kk_Property, 44, 2},
    {"rtlpar", 2, true, rtf_kk_Property, 44, 2},
    {"pard", 0, false, rtf_kk_Property, 45, 2},
    {"plain", 0, false, rtf_kk_Property, 46, 1},
    {"sectd", 0, false, rtf_kk_Property, 47, 0},
    {"f", 0, false, rtf_kk_Property, 48, 1},
    {"af", 0, false, rtf_kk_Property, 49, 1},
    {"deff", 0, false, rtf_kk_Property, 50, 0},
    {"sb", 0, false, rtf_kk_Property, 51, 2},
    {"sa", 0, false, rtf_kk_Property, 52, 2},
    {"chbrdr", 0, true, rtf_kk_Property, 53, 0},
    {"brdrnone", 0, true, rtf_kk_Property, 54, 2},
    {"brdrs", 1, true, rtf_kk_Property, 54, 2},
    {"brdrth", 2, true, rtf_kk_Property, 54, 2},
    {"brdrsh", 3, true, rtf_kk_Property, 54, 2},
    {"brdrdb", 4, true, rtf_kk_Property, 54, 2},
    {"brdrdot", 5, true, rtf_kk_Property, 54, 2},
    {"brdrdash", 6, true, rtf_kk_Property, 54, 2},
    {"brdrhair", 7, true, rtf_kk_Property, 54, 2},
    {"brdrdashsm", 8, true, rtf_kk_Property, 54, 2},
    {"brdrdashd", 9, true, rtf_kk_Property, 54, 2},
    {"brdrdashdd", 10, true, rtf_kk_Property, 54, 2},
    {"brdrtriple", 11, true, rtf_kk_Property, 54, 2},
    {"brdrtnthsg", 12, true, rtf_kk_Property, 54, 2},
    {"brdrthtnsg", 13, true, rtf_kk_Property, 54, 2},
    {"brdrtnthtnsg", 14, true, rtf_kk_Property, 54, 2},
    {"brdrtnthmg", 15, true, rtf_kk_Property, 54, 2},
    {"brdrthtnmg", 16, true, rtf_kk_Property, 54, 2},
    {"brdrtnthtnmg", 17, true, rtf_kk_Property, 54, 2},
    {"brdrtnthlg", 18, true, rtf_kk_Property, 54, 2},
    {"brdrthtnlg", 19, true, rtf_kk_Property, 54, 2},
    {"brdrtnthtnlg", 20, true, rtf_kk_Property, 54, 2},
    {"brdrwavy", 21, true, rtf_kk_Property, 54, 2},
    {"brdrwavydb", 22, true, rtf_kk_Property, 54, 2},
    {"brdrdashdotstr", 23, true, rtf_kk_Property, 54, 2},
    {"brdremboss", 24, true, rtf_kk_Property, 54, 2},
    {"brdrengrave", 25, true, rtf_kk_Property, 54, 2},
    {"brdrinset", 26, true, rtf_kk_Property, 54, 2},
    {"brdroutset", 27, true, rtf_kk_Property, 54, 2},
    {"brdrl", 0, true, rtf_kk_Property, 55, 2},
    {"brdrt", 1, true, rtf_kk_Property, 55, 2},
    {"brdrr", 2, true, rtf_kk_Property, 55, 2},
    {"brdrb", 3, true, rtf_kk_Property, 55, 2},
    {"brdrw", 1, false, rtf_kk_Property, 56, 2},
    {"brdrcf", 0, false, rtf_kk_Property, 57, 2},
    {"brsp", 0, false, rtf_kk_Property, 58, 2},
    {"cbpat", 0, false, rtf_kk_Property, 59, 2},
    {"cfpat", 0, false, rtf_kk_Property, 60, 2},
    {"shading", 0, false, rtf_kk_Property, 61, 2},
    {"ansicpg", 0, false, rtf_kk_Property, 62, 0},
    {"mac", 10000, true, rtf_kk_Property, 62, 0},
    {"pc", 437, true, rtf_kk_Property, 62, 0},
    {"pca", 850, true, rtf_kk_Property, 62, 0},
    {"u", 0, false, rtf_kk_Property, 63, 0},
    {"uc", 1, false, rtf_kk_Property, 64, 0},
    {"page", 0, false, rtf_kk_Property, 65, 0},
    {"v", 1, false, rtf_kk_Property, 69, 1},
    {"keep", 1, true, rtf_kk_Property, 70, 2},
    {"keepn", 1, true, rtf_kk_Property, 71, 2},
    {"pagebb", 1, false, rtf_kk_Property, 184, 2},
    {"tx", 0, false, rtf_kk_Property, 72, 2},
    {"tqr", 1, true, rtf_kk_Property, 73, 2},
    {"tqc", 2, true, rtf_kk_Property, 73, 2},
    {"tqdec", 3, true, rtf_kk_Property, 73, 2},
    {"tldot", 1, true, rtf_kk_Property, 74, 2},
    {"tlhyph", 3, true, rtf_kk_Property, 74, 2},
    {"tlul", 4, true, rtf_kk_Property, 74, 2},
    {"tlth", 4, true, rtf_kk_Property, 74, 2},
    {"tleq", 5, true, rtf_kk_Property, 74, 2},
    {"tlmdot", 2, true, rtf_kk_Property, 74, 2},
    {"jclisttab", 0, false, rtf_kk_Property, 75, 2},
    {"red", 0, false, rtf_kk_Property, 76, 0},
    {"green", 0, false, rtf_kk_Property, 77, 0},
    {"blue", 0, false, rtf_kk_Property, 78, 0},
    {"fnil", 0, true, rtf_kk_Property, 79, 0},
    {"froman", 1, true, rtf_kk_Property, 79, 0},
    {"fswiss", 2, true, rtf_kk_Property, 79, 0},
    {"fmodern", 3, true, rtf_kk_Property, 79, 0},
    {"fscript", 4, true, rtf_kk_Property, 79, 0},
    {"fdecor", 5, true, rtf_kk_Property, 79, 0},
    {"ftech", 6, true, rtf_kk_Property, 79, 0},
    {"fbidi", 7, true, rtf_kk_Property, 79, 0},
    {"fcharset", 0, false, rtf_kk_Property, 80, 1},
    {"cpg", 0, false, rtf_kk_Property, 183, 0},
    {"s", 0, false, rtf_kk_Property, 81, 0},
    {"cs", 0, false, rtf_kk_Property, 82, 0},
    {"ds", 0, false, rtf_kk_Property, 83, 0},
    {"sbasedon", 0, false, rtf_kk_Property, 84, 0},
    {"snext", 0, false, rtf_kk_Property, 85, 0},
    {"additive", 0, false, rtf_kk_Property, 86, 0},
    {"shidden", 0, false, rtf_kk_Property, 87, 0},
    {"picw", 0, false, rtf_kk_Property, 88, 0},
    {"pich", 0, false, rtf_kk_Property, 89, 0},
    {"picscalex", 100, false, rtf_kk_Property, 90, 0},
    {"picscaley", 100, false, rtf_kk_Property, 91, 0},
    {"picwgoal", 0, false, rtf_kk_Property, 92, 0},
    {"pichgoal", 0, false, rtf_kk_Property, 93, 0},
    {"wbmwidthbytes", 0, false, rtf_kk_Property, 94, 0},
    {"wbmbitspixel", 1, false, rtf_kk_Property, 95, 0},
    {"wbmplanes", 1, false, rtf_kk_Property, 96, 0},
    {"emfblip", 0, true, rtf_kk_Property, 97, 0},
    {"pngblip", 1, true, rtf_kk_Property, 97, 0},
    {"jpegblip", 2, true, rtf_kk_Property, 97, 0},
    {"macpict", 3, true, rtf_kk_Property, 97, 0},
    {"pmmetafile", 4, true, rtf_kk_Property, 97, 0},
    {"dibitmap", 6, true, rtf_kk_Property, 97, 0},
    {"wbitmap", 7, true, rtf_kk_Property, 97, 0},
    {"wmetafile", 1, false, rtf_kk_Property, 98, 0},
    {"picbmp", 1, false, rtf_kk_Property, 99, 0},
    {"objemb", 0, true, rtf_kk_Property, 100, 0},
    {"objlink", 1, true, rtf_kk_Property, 100, 0},
    {"objautlink", 2, true, rtf_kk_Property, 100, 0},
    {"objsub", 3, true, rtf_kk_Property, 100, 0},
    {"objpub", 4, true, rtf_kk_Property, 100, 0},
    {"objicemb", 5, true, rtf_kk_Property, 100, 0},
    {"objhtml", 6, true, rtf_kk_Property, 100, 0},
    {"objocx", 7, true, rtf_kk_Property, 100, 0},
    {"objw", 0, false, rtf_kk_Property, 101, 0},
    {"objh", 0, false, rtf_kk_Property, 102, 0},
    {"pnlvl", 1, false, rtf_kk_Property, 103, 0},
    {"pnlvlblt", 11, true, rtf_kk_Property, 103, 0},
    {"pnlvlbody", 10, true, rtf_kk_Property, 103, 0},
    {"pnhang", 1, false, rtf_kk_Property, 104, 0},
    {"pndec", 1, true, rtf_kk_Property, 105, 0},
    {"pnucltr", 3, true, rtf_kk_Property, 105, 0},
    {"pnucrm", 5, true, rtf_kk_Property, 105, 0},
    {"pnlcltr", 2, true, rtf_kk_Property, 105, 0},
    {"pnlcrm", 4, true, rtf_kk_Property, 105, 0},
    {"pnb", 1, false, rtf_kk_Property, 106, 0},
    {"pni", 1, false, rtf_kk_Property, 107, 0},
    {"pnuldash", 1, false, rtf_kk_Property, 108, 0},
    {"pnuldashd", 1, false, rtf_kk_Property, 108, 0},
    {"pnuldashdd", 1, false, rtf_kk_Property, 108, 0},
    {"pnulhair", 1, false, rtf_kk_Property, 108, 0},
    {"pnulth", 1, false, rtf_kk_Property, 108, 0},
    {"pnulwave", 1, false, rtf_kk_Property, 108, 0},
    {"pnul", 1, false, rtf_kk_Property, 108, 0},
    {"pnuld", 1, false, rtf_kk_Property, 108, 0},
    {"pnuld", 1, false, rtf_kk_Property, 108, 0},
    {"pnuldb", 1, false, rtf_kk_Property, 108, 0},
    {"pnulw", 1, false, rtf_kk_Property, 108, 0},
    {"pnulnone", 0, true, rtf_kk_Property, 108, 0},
    {"pnstrike", 1, false, rtf_kk_Property, 109, 0},
    {"pncf", 0, false, rtf_kk_Property, 110, 0},
    {"pnf", 0, false, rtf_kk_Property, 111, 0},
    {"pnfs", 0, false, rtf_kk_Property, 112, 0},
    {"pnindent", 0, false, rtf_kk_Property, 113, 0},
    {"pnsp", 0, false, rtf_kk_Property, 114, 0},
    {"pnqc", 2, true, rtf_kk_Property, 115, 0},
    {"pnql", 0, true, rtf_kk_Property, 115, 0},
    {"pnqr", 1, true, rtf_kk_Property, 115, 0},
    {"pnstart", 1, false, rtf_kk_Property, 116, 0},
    {"pnseclvl", 1, false, rtf_kk_Property, 117, 0},
    {"listid", 0, false, rtf_kk_Property, 118, 0},
    {"listsimple", 1, false, rtf_kk_Property, 120, 0},
    {"levelstartat", 1, false, rtf_kk_Property, 122, 0},
    {"levelnfc", 0, false, rtf_kk_Property, 123, 0},
    {"leveljc", 0, false, rtf_kk_Property, 124, 0},
    {"levelold", 1, false, rtf_kk_Property, 125, 0},
    {"levelindent", 0, false, rtf_kk_Property, 126, 0},
    {"levelspace", 0, false, rtf_kk_Property, 127, 0},
    {"levelfollow", 0, false, rtf_kk_Property, 128, 0},
    {"levellegal", 1, false, rtf_kk_Property, 129, 0},
    {"levelnorestart", 1, false, rtf_kk_Property, 130, 0},
    {"listoverridecount", 0, false, rtf_kk_Property, 131, 0},
    {"ls", 1, false, rtf_kk_Property, 132, 2},
    {"listoverridestartat", 1, false, rtf_kk_Property, 133, 0},
    {"ilvl", 1, false, rtf_kk_Property, 134, 2},
    {"ftnalt", 0, false, rtf_kk_Property, 135, 0},
    {"chftn", 0, false, rtf_kk_Property, 136, 0},
    {"row", 0, true, rtf_kk_Property, 137, 0},
    {"nestrow", 1, true, rtf_kk_Property, 137, 0},
    {"cell", 0, true, rtf_kk_Property, 138, 0},
    {"nestcell", 1, true, rtf_kk_Property, 138, 0},
    {"intbl", 0, false, rtf_kk_Property, 139, 0},
    {"itap", 1, false, rtf_kk_Property, 140, 0},
    {"lastrow", 0, true, rtf_kk_Property, 141, 0},
    {"trowd", 0, false, rtf_kk_Property, 142, 0},
    {"trql", 0, true, rtf_kk_Property, 143, 0},
    {"trqr", 1, true, rtf_kk_Property, 143, 0},
    {"trqc", 2, true, rtf_kk_Property, 143, 0},
    {"trgaph", 0, false, rtf_kk_Property, 144, 0},
    {"trleft", 0, false, rtf_kk_Property, 145, 0},
    {"trrh", 0, false, rtf_kk_Property, 146, 0},
    {"trhdr", 1, false, rtf_kk_Property, 147, 0},
    {"trpaddl", 0, false, rtf_kk_Property, 148, 0},
    {"trpaddr", 0, false, rtf_kk_Property, 149, 0},
    {"trpaddt", 0, false, rtf_kk_Property, 150, 0},
    {"trpaddb", 0, false, rtf_kk_Property, 151, 0},
    {"trpaddfl", 0, false, rtf_kk_Property, 152, 0},
    {"trpaddfr", 0, false, rtf_kk_Property, 153, 0},
    {"trpaddft", 0, false, rtf_kk_Property, 154, 0},
    {"trpaddfb", 0, false, rtf_kk_Property, 155, 0},
    {"trspdl", 0, false, rtf_kk_Property, 156, 0},
    {"trspdr", 0, false, rtf_kk_Property, 157, 0},
    {"trspdt", 0, false, rtf_kk_Property, 158, 0},
    {"trspdb", 0, false, rtf_kk_Property, 159, 0},
    {"trspdfl", 0, false, rtf_kk_Property, 160, 0},
    {"trspdfr", 0, false, rtf_kk_Property, 161, 0},
    {"trspdft", 0, false, rtf_kk_Property, 162, 0},
    {"trspdfb", 0, false, rtf_kk_Property, 163, 0},
    {"trwWidth", 0, false, rtf_kk_Property, 164, 0},
    {"trftsWidth", 0, false, rtf_kk_Property, 165, 0},
    {"clvmrg", 2, true, rtf_kk_Property, 166, 0},
    {"clvmgf", 1, true, rtf_kk_Property, 166, 0},
    {"clmrg", 2, true, rtf_kk_Property, 167, 0},
    {"clmgf", 1, true, rtf_kk_Property, 167, 0},
    {"clwWidth", 0, false, rtf_kk_Property, 168, 0},
    {"clftsWidth", 0, false, rtf_kk_Property, 169, 0},
    {"clcbpat", 0, false, rtf_kk_Property, 170, 0},
    {"clcbpatraw", 0, false, rtf_kk_Property, 170, 0},
    {"clcfpat", 0, false, rtf_kk_Property, 171, 0},
    {"clshdng", 0, false, rtf_kk_Property, 172, 0},
    {"clvertalt", 0, true, rtf_kk_Property, 173, 0},
    {"clvertalc", 2, true, rtf_kk_Property, 173, 0},
    {"clvertalb", 1, true, rtf_kk_Property, 173, 0},
    {"cellx", 0, false, rtf_kk_Property, 174, 0},
    {"trbrdrl", 0, true, rtf_kk_Property, 175, 2},
    {"trbrdrt", 1, true, rtf_kk_Property, 175, 2},
    {"trbrdrr", 2, true, rtf_kk_Property, 175, 2},
    {"trbrdrb", 3, true, rtf_kk_Property, 175, 2},
    {"trbrdrh", 0, true, rtf_kk_Property, 176, 2},
    {"trbrdrv", 0, true, rtf_kk_Property, 176, 2},
    {"clbrdrl", 0, true, rtf_kk_Property, 177, 2},
    {"clbrdrt", 1, true, rtf_kk_Property, 177, 2},
    {"clbrdrr", 2, true, rtf_kk_Property, 177, 2},
    {"clbrdrb", 3, true, rtf_kk_Property, 177, 2},
    {"absnoovrlp", 0, false, rtf_kk_Property, 178, 2},
    {"richflowcbw", 0, false, rtf_kk_Property, 180, 0},
    {"richflowcbh", 0, false, rtf_kk_Property, 181, 0},
    {"richflowtbw", 0, false, rtf_kk_Property, 182, 0},
};

// The stream is read in blocks of this size, and progress is reported once per block.
constexpr std::size_t BlockSize = 4096;
// Streams of this many bytes or fewer are read without progress events.
constexpr Int64 ProgressThreshold = 20480;

// The value 0 to 15 of a hex digit in either case, or -1 for another byte. Callers differ in what
// they make of -1: object data ends the read with an error, picture data passes the byte over.
int HexValue(Byte c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The fixed colors of \highlight 1 to 16, at the parameter less one. TColor keeps red in its low
// byte, so \highlight6 finds 0x0000FF, which is red.
const TColor HighlightColors[] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
                                  0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0x808080, 0xC0C0C0};

// Picture sides up to this many pixels are read.
constexpr Int64 MaxPictureSide = 16384;

// Whether a picture of the size and depth, rows padded to rowAlign bytes, is within the caps and its data.
bool FitsPictureData(Int64 width, Int64 height, Int64 bits, Int64 available, Int64 rowAlign) {
  // The caps come before the multiplication below, which keeps the product well inside 64 bits.
  // Callers pass the height without its sign.
  if (width <= 0 || height <= 0 || width > MaxPictureSide || height > MaxPictureSide) return false;
  // The bits of a row rounded up to whole units of rowAlign bytes. A row of 3 pixels at 24 bits
  // and an alignment of 4 has 72 bits: (72 + 31) / 32 * 4 = 12 bytes.
  const Int64 row = (width * bits + rowAlign * 8 - 1) / (rowAlign * 8) * rowAlign;
  return row * height <= available;
}

// RTF gives font sizes in half points: 24 becomes 12. An odd value is rounded to a whole point.
Integer HalfRounded(Integer halfPoints) { return static_cast<Integer>(Round(halfPoints / 2.0)); }

void SetStyleBit(TFontStyles& styles, TFontStyle style, bool on) {
  if (on) styles.Include(style);
  else styles.Exclude(style);
}

}  // namespace

// The sorted copy is built on the first call and shared from then on, so indexes into it stay
// valid. The word "pnuld" stands in the rows twice with equal values, so it does not matter which
// of the two a search finds.
const std::vector<TRFRTFsymbol>& RFRTFKeywords() {
  static const std::vector<TRFRTFsymbol> sorted = [] {
    std::vector<TRFRTFsymbol> rows(std::begin(KeywordRows), std::end(KeywordRows));
    std::sort(rows.begin(), rows.end(),
              [](const TRFRTFsymbol& a, const TRFRTFsymbol& b) { return std::strcmp(a.Keyword, b.Keyword) < 0; });
    return rows;
  }();
  return sorted;
}

// A case-sensitive binary search that answers an index into the sorted vector, not into
// KeywordRows, or -1 for an unknown word. It needs the same byte order as the sort above.
int RFRTFFindKeyword(std::string_view keyword) {
  const auto& rows = RFRTFKeywords();
  const auto it = std::lower_bound(rows.begin(), rows.end(), keyword,
                                   [](const TRFRTFsymbol& row, std::string_view k) { return std::string_view(row.Keyword) < k; });
  return it != rows.end() && keyword == it->Keyword ? static_cast<int>(it - rows.begin()) : -1;
}

// ---- tables ----

int TRFRTFFontList::IndexOfFontNo(Integer n, Integer defaultNo) const {
  // Tries the number asked for, then the default font, then answers 0. With fonts numbered 0, 2
  // and 5 and default 2, number 7 gives index 1. On an empty table 0 is no valid index, so users
  // of the result have to compare it with the table size.
  for (std::size_t i = 0; i < size(); ++i)
    if ((*this)[i].FontNo == n) return static_cast<int>(i);
  if (n != defaultNo)
    for (std::size_t i = 0; i < size(); ++i)
      if ((*this)[i].FontNo == defaultNo) return static_cast<int>(i);
  return 0;
}

TRFRTFStyleSheetEntry* TRFRTFStyleSheet::EntryByNo(Integer number) const {
  for (const auto& entry : *this)
    if (entry->StyleNo == number) return entry.get();
  return nullptr;
}

void TRFRTFListLevel97::Reset() {
  TRFRTFCustomMarkerProperties::Reset();
  IsOldStyle = IsLegal = DontRestart = false;
  LevelTextA.clear();
  LevelNumberPos.clear();
  FollowChar = 0;
  LevelTabTw = -1000;
  SizeGiven = IndentsDone = false;
}

int TRFRTFListTable97::IndexOfListID(Integer id) const {
  for (std::size_t i = 0; i < size(); ++i)
    if ((*this)[i]->ListID == id) return static_cast<int>(i);
  return -1;
}

int TRFRTFListOverrideTable97::IndexOfOverrideNo(Integer number) const {
  for (std::size_t i = 0; i < size(); ++i)
    if ((*this)[i]->OverrideNo == number) return static_cast<int>(i);
  return -1;
}

// ---- state ----

TRFRTFRowProperties* TRFRTFReaderState::GetRowProps() {
  // Made on first use, so states of text outside tables carry no row and are cheaper to copy for a
  // group.
  if (!RowProps) RowProps = std::make_unique<TRFRTFRowProperties>();
  return RowProps.get();
}

// The side that \brdrs, \brdrw and \brdrcf apply to: of the paragraph (1), the row (2) or the
// current cell (3). Targets 0 and 4, set by \chbrdr and by \trbrdrh and \trbrdrv, have no side
// here; the null makes the callers drop the border words that follow them.
TRFRTFBorderSide* TRFRTFReaderState::ActiveBorderSide() {
  switch (BorderTarget) {
    case 1: return ParaProps.GetBorder()->Side(ParaProps.ActiveSide);
    case 2: return GetRowProps()->RowBorder.Side(GetRowProps()->ActiveSide);
    case 3: {
      TRFRTFCellProperties* cell = GetRowProps()->CurrentCell();
      return cell->CellBorder.Side(cell->ActiveSide);
    }
    default: return nullptr;
  }
}

// Copies what a group inherits and gets back at its end. BookmarkName, FieldGraphic,
// FieldPictureDone and the default font are left out on purpose of the flow: they keep their live
// values when CloseGroup assigns the saved state, so a graphic found in a field's instruction is
// still there at the field's end.
void TRFRTFReaderState::Assign(const TRFRTFReaderState& source) {
  if (this == &source) return;
  DefLanguage = source.DefLanguage;
  CharProps.Assign(source.CharProps);
  ParaProps.Assign(source.ParaProps);
  SectionProps.Assign(source.SectionProps);
  DocProps = source.DocProps;
  // A source without a row takes the row of the target away too; otherwise a row begun inside a
  // group would survive it.
  if (source.RowProps) GetRowProps()->Assign(*source.RowProps);
  else RowProps.reset();
  InNote = source.InNote;
  BorderTarget = source.BorderTarget;
  Destination = source.Destination;
  InputState = source.InputState;
  FieldInstruction = source.FieldInstruction;
  SkipFieldResult = source.SkipFieldResult;
  HeaderFooter = source.HeaderFooter;
}

// Leaves Destination and InputState alone; Clear sets those two itself.
void TRFRTFReaderState::Reset() {
  DefLanguage = 0;
  CharProps.ForcedFontName.clear();
  CharProps.Reset(0, 0);
  ParaProps.Reset();
  SectionProps.Reset();
  DocProps = TRFRTFDocProperties();
  RowProps.reset();
  FieldInstruction.clear();
  BookmarkName.clear();
  FieldPictureDone = false;
  // Border words before the first word that names a target go to the paragraph.
  BorderTarget = 1;
  DefFontNumber = 0;
  // -1 stands for not looked up yet; the first \plain finds the index.
  DefFontIndex = -1;
  HeaderFooter = rtf_hf_None;
  FieldGraphic.reset();
  SkipFieldResult = false;
  InNote = false;
}

// ---- reader ----

TRFRTFReader::TRFRTFReader(TComponent* owner) : TComponent(owner), state_(std::make_unique<TRFRTFReaderState>()) {}

TRFRTFReader::~TRFRTFReader() { Clear(); }

void TRFRTFReader::Clear() {
  // Builds the keyword table before the parsing starts.
  RFRTFKeywords();
  styleSheet_.clear();
  fontTable_.clear();
  colorTable_.clear();
  listTable_.clear();
  listOverrideTable_.clear();
  stateStack_.clear();
  unicodeSkips_.clear();
  state_->Reset();
  // a failed read leaves its destination and input state behind: they start afresh too
  state_->Destination = rtf_dest_Normal;
  state_->InputState = rtf_in_Normal;
  text_.clear();
  unicodeText_.clear();
  // The first text of the document starts a paragraph.
  position_ = rtf_pos_NewPara;
  pushedBack_ = false;
  curPicture_.reset();
  damagedPictures_ = 0;
  curObject_.reset();
  curPNMarker_.reset();
  codePage_ = DefCodePage;
  unicodeSkip_ = 1;
  skipCount_ = binaryCount_ = 0;
  binarySkipped_ = false;
  nameBytes_.clear();
  nameLead_ = 0;
  nameHigh_ = 0;
  depth_ = 0;
  tableLevel_ = 0;
  hiddenSwitching_ = false;
  skipUnknownDestination_ = false;
  // A resolution set by the application is kept; 0 is replaced by that of the screen and then
  // stays for later reads.
  if (PixelsPerInch == 0) PixelsPerInch = RFGetScreenLogPixelsY();
  shpPictInserted_ = objectInserted_ = false;
}

// Reads from the stream's current position up to its end. Exceptions during parsing come back as
// rtf_err_Exception. The stream stays the caller's, and its pointer is dropped at the end.
TRFRTFErrorCode TRFRTFReader::ReadFromStream(TStream* stream) {
  stream_ = stream;
  streamSize_ = stream->Size();
  Clear();
  buffer_.clear();
  bufferPos_ = 0;
  progressEnabled_ = streamSize_ > ProgressThreshold && OnProgress;
  if (progressEnabled_) OnProgress(this, rtf_ps_Starting, 0);
  TRFRTFErrorCode result;
  try {
    result = Parse();
  } catch (const std::exception&) {
    result = rtf_err_Exception;
  }
  // text read before a fault in the data is still delivered
  if (result != rtf_err_OK && result != rtf_err_Exception && result != rtf_err_HandlerFailed) {
    try {
      FlushPending(false, false);
    } catch (const std::exception&) {
    }
  }
  buffer_.clear();
  if (progressEnabled_) OnProgress(this, rtf_ps_Ending, 0);
  stream_ = nullptr;
  return result;
}

// ---- input ----

bool TRFRTFReader::AtEnd() const {
  // A byte that was pushed back still counts as input. Without this the byte that ends a control
  // word at the very end of the stream would be lost.
  return !pushedBack_ && bufferPos_ >= buffer_.size() && stream_->Position() >= streamSize_;
}

Byte TRFRTFReader::ReadByte() {
  if (pushedBack_) {
    // Gives the last byte once more. One byte can be pushed back at a time.
    pushedBack_ = false;
    return lastChar_;
  }
  if (bufferPos_ >= buffer_.size()) {
    if (progressEnabled_)
      OnProgress(this, rtf_ps_Running, static_cast<Byte>(stream_->Position() * 100 / std::max<Int64>(streamSize_, 1)));
    const Int64 remaining = streamSize_ - stream_->Position();
    // The block is never larger than what the stream has left, and a short read cuts the buffer to
    // the bytes that came, so the index below stays within real data.
    buffer_.resize(static_cast<std::size_t>(std::clamp<Int64>(remaining, 0, BlockSize)));
    const Integer read = stream_->Read(buffer_.data(), static_cast<Integer>(buffer_.size()));
    buffer_.resize(static_cast<std::size_t>(std::max<Integer>(read, 0)));
    bufferPos_ = 0;
    if (buffer_.empty()) {
      streamSize_ = stream_->Position();  // the stream ended early
      return 0;
    }
  }
  lastChar_ = static_cast<Byte>(buffer_[bufferPos_++]);
  return lastChar_;
}

// The order of the tests matters. Binary data comes first because braces and backslashes in it are
// plain bytes; line ends are dropped next, as RTF gives them no meaning outside binary data; then
// come the syntax characters, and what is left is text or a hex digit.
TRFRTFErrorCode TRFRTFReader::Parse() {
  for (;;) {
    if (AtEnd()) return Finish();
    const Byte ch = ReadByte();
    if (depth_ < 0) return rtf_err_UnbalancedClose;
    TRFRTFErrorCode e = rtf_err_OK;
    if (state_->InputState == rtf_in_Binary) {
      // RouteChar counts the binary bytes down itself. Skipped ones do not reach it, so they are
      // counted here.
      if (!binarySkipped_) e = RouteChar(ch);
      else if (--binaryCount_ <= 0) state_->InputState = rtf_in_Normal;
    } else if (ch == 13 || ch == 10) {
      continue;
    } else if (ch == '\\') {
      e = ReadControl();
    } else if (ch == '{') {
      skipCount_ = 0;
      e = OpenGroup();
    } else if (ch == '}') {
      skipCount_ = 0;
      e = CloseGroup();
      // The end of the outermost group ends the document; bytes after it are not read.
      if (e == rtf_err_OK && depth_ <= 0) return Finish();
    } else if (state_->InputState == rtf_in_Normal) {
      if (skipCount_ > 0) --skipCount_;
      else e = RouteChar(ch);
    } else if (state_->InputState == rtf_in_Hex) {
      const int v = HexValue(ch);
      if (v < 0) return rtf_err_InvalidHex;
      // Two digits make a byte: for \'e9 the first gives 14 and the second 14 * 16 + 9 = 233. The
      // flag is true again after the second digit, which is the sign that the byte is complete.
      hexNibble_ = static_cast<Byte>(hexNibble_ * 16 + v);
      hexExpectHigh_ = !hexExpectHigh_;
      if (hexExpectHigh_) {
        state_->InputState = rtf_in_Normal;
        // A whole \'xx counts as one substitute, not as one per digit.
        if (skipCount_ > 0) --skipCount_;
        else e = RouteChar(hexNibble_);
      }
    } else {
      return rtf_err_BadInputState;
    }
    if (e != rtf_err_OK) return e;
  }
}

// Ends a read, complete or cut short. Open tables are closed and pending text is delivered before
// the group depth is judged, so a stream that stops in mid-group still gives up its text along
// with the error code.
TRFRTFErrorCode TRFRTFReader::Finish() {
  UpdateMarker();
  // One event per level, innermost first. The handler's answer is not asked for here, so the loop
  // ends in any case.
  for (; tableLevel_ > 0; --tableLevel_) FireTable(rtf_te_TableEndAtEnd);
  if (!colorTable_.empty()) colorTable_.pop_back();  // the entry opened by the last ";"
  TRFRTFErrorCode flushed = rtf_err_OK;
  if (!text_.empty() || !unicodeText_.empty()) flushed = AddChar(0, true, true);
  if (depth_ < 0) return rtf_err_UnbalancedClose;
  if (depth_ > 0) return rtf_err_UnclosedGroup;
  return flushed;
}

// Reads a control word with its parameter, or a control symbol, after the backslash. From "\li-360
// x" it takes the word "li" with -360 and the one space behind it, which leaves "x" as text.
TRFRTFErrorCode TRFRTFReader::ReadControl() {
  lastParam_ = 0;
  if (AtEnd()) return rtf_err_EndInControlWord;
  const Byte first = ReadByte();
  // A control symbol is a single byte: it has no parameter, and a space after it is text.
  if (!std::isalpha(first)) return Dispatch(AnsiString(1, static_cast<char>(first)), 0, false);
  AnsiString keyword(1, static_cast<char>(first));
  while (!AtEnd()) {
    const Byte c = ReadByte();
    if (std::isalpha(c)) {
      keyword += static_cast<char>(c);
    } else {
      PushBack();
      break;
    }
  }
  bool negative = false;
  AnsiString digits;
  if (!AtEnd()) {
    // The minus sign belongs to the parameter. Without digits after it the parameter counts as
    // given, with the value 0.
    if (ReadByte() == '-') negative = true;
    else PushBack();
  }
  while (!AtEnd()) {
    const Byte c = ReadByte();
    if (std::isdigit(c)) {
      digits += static_cast<char>(c);
    } else {
      PushBack();
      break;
    }
  }
  const bool hasParam = negative || !digits.empty();
  lastParam_ = RFStrToIntDef(digits, 0);
  if (negative) lastParam_ = -lastParam_;
  // One space ends a control word and is part of it; any other byte is put back for Parse.
  if (!AtEnd() && ReadByte() != ' ') PushBack();
  return Dispatch(keyword, lastParam_, hasParam);
}

TRFRTFErrorCode TRFRTFReader::Dispatch(const AnsiString& keyword, Integer param, bool hasParam) {
  if (OnTranslateKeyword) {
    AnsiString text;
    bool doDefault = true;
    // The application sees the word first. What it puts in the text is routed as if it stood in
    // the document, and it can switch off the normal handling of the word, even for words the
    // table does not know.
    OnTranslateKeyword(this, keyword, param, hasParam, text, doDefault);
    for (char c : text)
      if (TRFRTFErrorCode e = RouteChar(static_cast<Byte>(c))) return e;
    if (!doDefault) return rtf_err_OK;
  }
  const int index = RFRTFFindKeyword(keyword);
  if (index < 0) {
    // After \* an unknown word marks a group that may be ignored as a whole. Without \* just the
    // word is dropped and the text of the group is read on.
    if (skipUnknownDestination_) state_->Destination = rtf_dest_Skip;
    skipUnknownDestination_ = false;
    return rtf_err_OK;
  }
  // The \* applies to the word right after it, so a known word uses it up.
  skipUnknownDestination_ = false;
  const TRFRTFsymbol& symbol = RFRTFKeywords()[static_cast<std::size_t>(index)];
  switch (symbol.Kind) {
    case rtf_kk_Char:
      if (skipCount_ > 0) {
        --skipCount_;
        return rtf_err_OK;
      }
      if (TRFRTFErrorCode e = RouteChar(symbol.Index)) return e;
      if (symbol.Index == 10 && keyword == "sect" && state_->Destination == rtf_dest_Normal && OnSectionBreak)
        OnSectionBreak(this);
      return rtf_err_OK;
    case rtf_kk_UnicodeChar:
      if (skipCount_ > 0) {
        --skipCount_;
        return rtf_err_OK;
      }
      // For these rows DefaultParam holds the Unicode character and Index the byte that stands in
      // for it: \endash gives 8211 to a handler for Unicode text, and otherwise the byte 150.
      if (state_->Destination != rtf_dest_Normal || !OnNewUnicodeText) return RouteChar(symbol.Index);
      AddUnicode(static_cast<char16_t>(symbol.DefaultParam));
      return rtf_err_OK;
    case rtf_kk_Destination:
      return DoDestination(symbol.Index, param);
    case rtf_kk_Property: {
      // Rows marked UseDefault have their value in the word itself and ignore a parameter: \qc is
      // 2 whatever follows. In others the default just fills in: \b gives 1 and \b0 gives 0.
      const Integer value = symbol.UseDefault || !hasParam ? symbol.DefaultParam : param;
      // Affects 1 marks the character properties. The text gathered so far is delivered first, or
      // it would appear in the new formatting.
      if (state_->Destination == rtf_dest_Normal && symbol.Affects == 1)
        if (TRFRTFErrorCode e = FlushPending(true, false)) return e;
      return DoProperty(symbol.Index, value);
    }
    case rtf_kk_Special:
      return DoSpecial(symbol.Index);
  }
  return rtf_err_BadKeywordIndex;
}

TRFRTFErrorCode TRFRTFReader::DoSpecial(Byte index) {
  const bool skipping = state_->Destination == rtf_dest_Skip || state_->Destination == rtf_dest_UnicodePair;
  switch (index) {
    case 0:
      // \bin with 0 or a negative count has no data, and the input stays as it is.
      if (lastParam_ > 0) {
        state_->InputState = rtf_in_Binary;
        binaryCount_ = lastParam_;
        binarySkipped_ = skipCount_ > 0;  // \bin and its data are one substitute of a \u
        if (binarySkipped_) --skipCount_;
      }
      return rtf_err_OK;
    case 1:
      // In a skipped group the two digits after \' arrive as ordinary characters and are dropped
      // with the rest.
      if (!skipping) {
        state_->InputState = rtf_in_Hex;
        hexNibble_ = 0;
        hexExpectHigh_ = true;
      }
      return rtf_err_OK;
    case 2:
      if (!skipping) skipUnknownDestination_ = true;
      return rtf_err_OK;
    default:
      return rtf_err_BadKeywordIndex;
  }
}

// ---- groups ----

TRFRTFErrorCode TRFRTFReader::OpenGroup() {
  // Limits how many saved states a deeply nested document can pile up.
  if (stateStack_.size() >= static_cast<std::size_t>(RFRTFMaxGroupDepth)) return rtf_err_StateNotCreated;
  // The bytes gathered belong to the name as it is before the group. They have to be in the state
  // before it is copied, or they would end up behind the text of the inner group.
  FlushNameBytes();
  auto saved = std::make_unique<TRFRTFReaderState>();
  // The copy goes on the stack and the live object stays in use, so what Assign leaves out simply
  // carries on into the group.
  saved->Assign(*state_);
  stateStack_.push_back(std::move(saved));
  unicodeSkips_.push_back(unicodeSkip_);
  state_->InputState = rtf_in_Normal;
  ++depth_;
  // A group right inside the style sheet is one style. Its number and kind come later, with \s,
  // \cs or \ds.
  if (state_->Destination == rtf_dest_StyleSheet) {
    styleSheet_.push_back(std::make_unique<TRFRTFStyleSheetEntry>());
    state_->Destination = rtf_dest_StyleSheetEntry;
  }
  return rtf_err_OK;
}

// Ends a group in a fixed order: what the group gathered is delivered while its own state is still
// live, then the saved state comes back, and then follow the steps that need the outer state, the
// end of a note and the marker of a \pn.
TRFRTFErrorCode TRFRTFReader::CloseGroup() {
  if (stateStack_.empty()) return rtf_err_UnbalancedClose;
  FlushNameBytes();
  if (stateStack_.size() == 1) {
    UpdateMarker();
    if (OnEndParsing) OnEndParsing(this);
  }
  TRFRTFReaderState& saved = *stateStack_.back();
  const TRFRTFDestination live = state_->Destination;
  // The formatting words of a style act on the live state, so the style takes its properties from
  // that state at the end of its group. Groups nested in a style do not count, since their saved
  // destination is not the style sheet.
  if (live == rtf_dest_StyleSheetEntry && saved.Destination == rtf_dest_StyleSheet && !styleSheet_.empty()) {
    styleSheet_.back()->StyleCharProps.Assign(state_->CharProps);
    styleSheet_.back()->StyleParaProps.Assign(state_->ParaProps);
  }
  if (live == rtf_dest_FieldInstruction) {
    // Instructions are often split over inner groups. The text has to be handed outwards here,
    // because restoring the saved state would throw it away.
    saved.FieldInstruction = state_->FieldInstruction;
    saved.SkipFieldResult = state_->SkipFieldResult;
  }
  // Pending text still has the formatting of this group, so it goes out before the restore.
  if (live == rtf_dest_Normal)
    if (TRFRTFErrorCode e = FlushPending(false, false)) return e;
  // EndDestination reads the group's own properties and names, so it too runs before the restore.
  if (live != saved.Destination)
    if (TRFRTFErrorCode e = EndDestination(live)) return e;
  if (state_->HeaderFooter != saved.HeaderFooter && state_->HeaderFooter != rtf_hf_None && OnHeaderFooter) {
    SyncTables(true);
    bool supported = false;
    OnHeaderFooter(this, state_->HeaderFooter, false, supported);
  }
  const bool noteEnded = state_->InNote && !saved.InNote;
  // Set again because EndDestination may have raised the flag just now (FieldSeq), after the copy
  // made above. It has to reach the field group, where \fldrslt looks at it.
  if (live == rtf_dest_FieldInstruction && state_->SkipFieldResult) saved.SkipFieldResult = true;
  state_->Assign(saved);
  if (noteEnded) EndNote();
  if (live == rtf_dest_ParaNumbering && state_->Destination != rtf_dest_ParaNumbering && curPNMarker_) {
    // Copied after the restore: put into the paragraph any earlier, the marker would be
    // overwritten by the saved state.
    CopyMarker(*state_->ParaProps.GetMarker(), *curPNMarker_, false);
    curPNMarker_.reset();
  }
  stateStack_.pop_back();
  unicodeSkip_ = unicodeSkips_.back();  // \uc holds to the end of its group
  unicodeSkips_.pop_back();
  --depth_;
  return rtf_err_OK;
}

void TRFRTFReader::EndNote() {
  while (tableLevel_ > 0 && FireTable(rtf_te_TableEnd)) --tableLevel_;
  // The note set the level to 0 at its start. Taking the level of the restored paragraph puts it
  // back without events: after a note in a cell of a first-level table it is 1 again, and the next
  // text does not open that table a second time.
  tableLevel_ = std::min(state_->ParaProps.TableLevel(), RFRTFMaxTableLevel);
  if (OnNote) OnNote(this, rtf_ne_End, position_);
  // the text after a note goes on in the paragraph of its reference, even when the note ended in \par
  position_ = rtf_pos_ContinuePara;
}

// ---- destinations ----

TRFRTFErrorCode TRFRTFReader::DoDestination(Byte code, Integer param) {
  TRFRTFReaderState& s = *state_;
  // All that is nested in a skipped group is skipped with it; the destination returns when the
  // group ends.
  if (s.Destination == rtf_dest_Skip) return rtf_err_OK;
  if (s.Destination == rtf_dest_UnicodePair && code != 36) return rtf_err_OK;
  FlushNameBytes();
  TRFRTFDestination& d = s.Destination;
  switch (code) {
    case 0: break;
    case 1: d = rtf_dest_ShpPict; break;
    // \nonshppict holds an alternative to the picture of a \shppict. It is read when that picture
    // was not inserted, for instance because it was damaged.
    case 2: d = shpPictInserted_ ? rtf_dest_Skip : rtf_dest_Normal; break;
    case 3:
      // A picture inside a picture ends the read with an error.
      if (curPicture_) return rtf_err_BadPicture;
      if (OnNewPicture) {
        curPicture_ = std::make_unique<TRFRTFPicture>();
        // Looks at the destination of the group around the picture, so it has to come before the
        // change below.
        curPicture_->FromShpPict = d == rtf_dest_ShpPict;
      }
      d = rtf_dest_Picture;
      hexExpectHigh_ = true;
      hexNibble_ = 0;
      break;
    case 5:
      fontTable_.clear();
      d = rtf_dest_FontTable;
      break;
    case 6:
      styleSheet_.clear();
      d = rtf_dest_StyleSheet;
      break;
    case 7:
      // The table starts with one open entry, and each ";" opens another. "\colortbl;\red255;"
      // makes an automatic entry 0, a red entry 1 and a third, open one that Finish takes off.
      colorTable_.assign(1, rtf_AutoColor);
      d = rtf_dest_ColorTable;
      break;
    case 8:
    case 9:
    case 10:
      // The codes 8 to 10 do not occur in the keyword table: StyleEntryProperty calls them for \s,
      // \cs and \ds, which become the kinds 1, 0 and 2.
      if (!styleSheet_.empty()) {
        styleSheet_.back()->StyleNo = param;
        styleSheet_.back()->StyleKind = code == 8 ? 1 : code == 9 ? 0 : 2;
      }
      d = rtf_dest_StyleSheetEntry;
      break;
    case 11:
      // Pending text is delivered first, so the bookmark lands behind it and not in front.
      if (TRFRTFErrorCode e = FlushPending(true, true)) return e;
      s.BookmarkName.clear();
      nameBytes_.clear();
      nameLead_ = 0;
      nameHigh_ = 0;
      d = rtf_dest_BookmarkStart;
      break;
    case 12:
      if (TRFRTFErrorCode e = FlushPending(true, true)) return e;
      d = rtf_dest_Field;
      break;
    case 13:
      // Outside a field the word has no effect, and the text of its group is read as that of the
      // group around it.
      if (d != rtf_dest_Field) break;
      s.FieldInstruction.clear();
      nameBytes_.clear();
      nameLead_ = 0;
      nameHigh_ = 0;
      s.SkipFieldResult = s.FieldPictureDone = false;
      s.FieldGraphic.reset();
      d = rtf_dest_FieldInstruction;
      break;
    case 14:
      // The result is passed over when the instruction already produced the content, as a SEQ
      // field does. Otherwise it is read as ordinary text.
      d = s.SkipFieldResult ? rtf_dest_Skip : rtf_dest_Normal;
      s.SkipFieldResult = false;
      break;
    // The properties of a nested row are read like ordinary ones, so they reach the current row.
    case 15: d = rtf_dest_Normal; break;
    case 16:
    case 17: {
      s.HeaderFooter = code == 16 ? rtf_hf_Header : rtf_hf_Footer;
      bool supported = false;
      if (OnHeaderFooter) OnHeaderFooter(this, s.HeaderFooter, true, supported);
      // Without a handler, or when the handler does not take headers and footers, the group is
      // skipped, so its text does not run into the body.
      if (!supported) d = rtf_dest_Skip;
      break;
    }
    case 18:
      // Notes within notes and within headers or footers are not read.
      if (!OnNote || s.InNote || s.HeaderFooter != rtf_hf_None) {
        d = rtf_dest_Skip;
        break;
      }
      // The text before the note and the tables around it are reported first; the note then starts
      // outside any table, with its own count of levels from 0. EndNote restores the outer level.
      if (TRFRTFErrorCode e = FlushPending(true, false)) return e;
      OnNote(this, rtf_ne_Start, position_);
      d = rtf_dest_Normal;
      s.ParaProps.InTable = false;
      s.ParaProps.NestingLevel = 0;
      s.InNote = true;
      tableLevel_ = 0;
      break;
    case 19:
    case 20:
      d = d == rtf_dest_ParaNumbering ? (code == 19 ? rtf_dest_PNTextAfter : rtf_dest_PNTextBefore) : rtf_dest_Skip;
      break;
    case 21:
      curPNMarker_ = std::make_unique<TRFRTFMarkerProperties>();
      d = rtf_dest_ParaNumbering;
      break;
    case 22:
      // Reached through \pnseclvl, which is a property in the table. The level is remembered for
      // NumberingProperty.
      sectionLevel_ = param;
      d = rtf_dest_SectionNumbering;
      break;
    case 23:
      listTable_.clear();
      d = rtf_dest_ListTable;
      break;
    case 24:
      if (d == rtf_dest_ListTable) {
        listTable_.push_back(std::make_unique<TRFRTFList97>());
        d = rtf_dest_List;
      } else {
        d = rtf_dest_Skip;
      }
      break;
    case 25:
      if (d == rtf_dest_List) d = rtf_dest_ListName;
      break;
    case 26:
      if (d == rtf_dest_List && !listTable_.empty()) {
        listTable_.back()->push_back(std::make_unique<TRFRTFListLevel97>());
        d = rtf_dest_ListLevel;
      } else {
        d = rtf_dest_Skip;
      }
      break;
    case 27:
    case 28:
      d = d == rtf_dest_ListLevel ? (code == 27 ? rtf_dest_LevelText : rtf_dest_LevelNumbers) : rtf_dest_Skip;
      break;
    case 29:
      listOverrideTable_.clear();
      d = rtf_dest_ListOverrideTable;
      break;
    case 30:
      if (d == rtf_dest_ListOverrideTable) {
        listOverrideTable_.push_back(std::make_unique<TRFRTFListOverride97>());
        d = rtf_dest_ListOverride;
      } else {
        d = rtf_dest_Skip;
      }
      break;
    case 31:
      if (d == rtf_dest_ListOverride && !listOverrideTable_.empty()) {
        listOverrideTable_.back()->emplace_back();
        d = rtf_dest_ListOverrideLevel;
      } else {
        d = rtf_dest_Skip;
      }
      break;
    case 32:
      if (OnNewObject) {
        d = rtf_dest_Object;
        curObject_ = std::make_unique<TRFRTFObject>();
      } else {
        // Without a handler for objects the group is read as text. Its data is then skipped, since
        // \objdata counts only directly in an object, and the \result is shown in its place.
        d = rtf_dest_Normal;
      }
      break;
    case 33:
      if (d == rtf_dest_Object) {
        d = rtf_dest_ObjData;
        objectInserted_ = false;
        hexExpectHigh_ = true;
        hexNibble_ = 0;
      } else {
        d = rtf_dest_Skip;
      }
      break;
    case 34: d = objectInserted_ ? rtf_dest_Skip : rtf_dest_Normal; break;
    case 35: d = rtf_dest_UnicodePair; break;
    case 36:
      if (d == rtf_dest_UnicodePair) d = rtf_dest_Normal;
      break;
    // Also takes in code 4, which the keyword table gives to groups that are not read, such as
    // \info.
    default: d = rtf_dest_Skip;
  }
  return rtf_err_OK;
}

// Finishes what the group of this destination gathered. CloseGroup calls it when the destination
// differs from the one around the group, with the inner state still live.
TRFRTFErrorCode TRFRTFReader::EndDestination(TRFRTFDestination destination) {
  switch (destination) {
    case rtf_dest_FontTable: EndFontTable(); break;
    case rtf_dest_Picture: return EndPicture();
    case rtf_dest_ObjData: return EndObjectData();
    case rtf_dest_Object: curObject_.reset(); break;
    case rtf_dest_BookmarkStart:
      if (OnBookmarkStart) OnBookmarkStart(this, state_->BookmarkName);
      state_->BookmarkName.clear();
      break;
    case rtf_dest_FieldInstruction: EndFieldInstruction(); break;
    case rtf_dest_Field: EndField(); break;
    case rtf_dest_LevelText:
    case rtf_dest_LevelNumbers: {
      if (listTable_.empty() || listTable_.back()->empty()) break;
      TRFRTFListLevel97& level = *listTable_.back()->back();
      // the first character holds the length
      auto cut = [](auto& text) {
        // Drops what stands behind the counted characters, such as the closing semicolon. For
        // \'02\'00.; the four bytes 2, 0, "." and ";" are cut to 1 + 2 = 3.
        if (!text.empty()) text.resize(std::min<std::size_t>(text.size(), 1 + static_cast<std::size_t>(static_cast<Byte>(text[0]))));
      };
      if (destination == rtf_dest_LevelText) {
        cut(level.LevelTextA);
        if (!level.LevelTextW.empty())
          level.LevelTextW.resize(std::min<std::size_t>(level.LevelTextW.size(), 1 + (level.LevelTextW[0] & 0xFF)));
      } else {
        cut(level.LevelNumberPos);
      }
      break;
    }
    default: break;
  }
  return rtf_err_OK;
}

void TRFRTFReader::EndFontTable() {
  struct Suffix {
    Byte Charset;
    const char* Word;
  };
  static const Suffix suffixes[] = {{161, " greek"}, {162, " tur"}, {186, " baltic"}, {204, " cyr"}, {238, " ce"}};
  for (TRFRTFFont& font : fontTable_)
    for (const Suffix& s : suffixes) {
      const std::size_t n = std::strlen(s.Word);
      // Takes the script name off a font name when it agrees with the charset: "Arial CE" with
      // charset 238 becomes "Arial". The case does not matter, and a name made up of nothing but
      // the suffix is kept.
      if (font.FontCharset == s.Charset && font.FontName.size() > n &&
          AnsiSameText(std::string_view(font.FontName).substr(font.FontName.size() - n), s.Word))
        font.FontName.resize(font.FontName.size() - n);
    }
}

// ---- character routing ----

TRFRTFErrorCode TRFRTFReader::RouteChar(Byte ch) {
  TRFRTFErrorCode e = rtf_err_OK;
  TRFRTFReaderState& s = *state_;
  switch (s.Destination) {
    case rtf_dest_Normal: {
      const bool brk = ch == 10 || ch == 13;
      // The marker is reported on both sides of a break: for the paragraph that ends, and again
      // after the text has gone out.
      if (brk) UpdateMarker();
      e = AddChar(ch, true, true);
      if (brk) UpdateMarker();
      break;
    }
    case rtf_dest_FontTable:
      // The semicolon ends a font name and is not part of it; the same holds for style names
      // below.
      if (ch != ';' && !fontTable_.empty()) fontTable_.back().FontName += static_cast<char>(ch);
      break;
    case rtf_dest_ColorTable:
      if (ch == ';') colorTable_.push_back(rtf_AutoColor);
      break;
    case rtf_dest_StyleSheetEntry:
      if (ch != ';' && !styleSheet_.empty()) styleSheet_.back()->StyleName += static_cast<char>(ch);
      break;
    case rtf_dest_Picture: e = PictureData(ch); break;
    case rtf_dest_ObjData:
      if (!curObject_) break;
      // Binary bytes go in as they are, others are hex digits taken in pairs.
      if (s.InputState == rtf_in_Binary) {
        curObject_->ObjDataStream.WriteBuffer(&ch, 1);
      } else {
        const int v = HexValue(ch);
        // A byte that is no hex digit ends the read with an error. Line ends do not get here, as
        // Parse drops them.
        if (v < 0) return rtf_err_BadPicture;
        hexNibble_ = static_cast<Byte>(hexNibble_ * 16 + v);
        hexExpectHigh_ = !hexExpectHigh_;
        if (hexExpectHigh_) curObject_->ObjDataStream.WriteBuffer(&hexNibble_, 1);
      }
      break;
    case rtf_dest_BookmarkStart:
    case rtf_dest_FieldInstruction: AddNameByte(ch); break;
    case rtf_dest_PNTextAfter:
      if (curPNMarker_) curPNMarker_->SuffixText += static_cast<char>(ch);
      break;
    case rtf_dest_PNTextBefore:
      if (curPNMarker_) curPNMarker_->PrefixText += static_cast<char>(ch);
      break;
    case rtf_dest_ListName:
      if (!listTable_.empty()) listTable_.back()->ListName += static_cast<char>(ch);
      break;
    case rtf_dest_LevelText:
    case rtf_dest_LevelNumbers: {
      if (listTable_.empty() || listTable_.back()->empty()) break;
      TRFRTFListLevel97& level = *listTable_.back()->back();
      const char c = static_cast<char>(ch);
      if (s.Destination == rtf_dest_LevelNumbers) {
        level.LevelNumberPos += c;
        break;
      }
      level.LevelTextA += c;
      if (!level.LevelTextW.empty()) level.LevelTextW += CodePageToWide(std::string_view(&c, 1));
      break;
    }
    default: break;
  }
  // Counts down for whatever destination took the byte, so the binary data ends at its stated
  // length even in a group that ignores it.
  if (s.InputState == rtf_in_Binary && --binaryCount_ <= 0) s.InputState = rtf_in_Normal;
  return e;
}

// Gathers the bytes of a picture. Without a handler for pictures there is no picture object, and
// the data is passed over.
TRFRTFErrorCode TRFRTFReader::PictureData(Byte ch) {
  if (!curPicture_) return rtf_err_OK;
  if (state_->InputState == rtf_in_Binary) {
    curPicture_->DataStream.WriteBuffer(&ch, 1);
    return rtf_err_OK;
  }
  const int v = HexValue(ch);
  if (v < 0) return rtf_err_OK;  // not picture data: dropped
  hexNibble_ = static_cast<Byte>(hexNibble_ * 16 + v);
  hexExpectHigh_ = !hexExpectHigh_;
  if (hexExpectHigh_) {
    curPicture_->DataStream.WriteBuffer(&hexNibble_, 1);
    hexNibble_ = 0;
  }
  return rtf_err_OK;
}

// ---- pictures ----

TGraphic* TRFRTFReader::MakePicture(TRFRTFPicture& picture) {
  // Answers an empty graphic of the class that fits the picture type, owned by the caller, or null
  // when there is none; EndPicture loads the data into it. For the two bitmap types it first
  // completes or rewrites the data, so that it reads as a bitmap file.
  TMemoryStream& data = picture.DataStream;
  switch (picture.PicType) {
    case 1:
      // PNG support may not be present; the picture then goes to the handler without a graphic.
      return RFPngGraphicClass ? RFCreateGraphicOfClass(RFPngGraphicClass).release() : nullptr;
    case 2:
      return new TJPEGImage;
    case 6: {
      // a bitmap file header in front of the device-independent bitmap, with the offset of its pixel bits
      if (data.Size() <= 14 + 4) return new TBitmap;
      DWORD headerSize = 0, colorsUsed = 0;
      Word bitCount = 0;
      const auto* bytes = static_cast<const Byte*>(data.Memory());
      std::memcpy(&headerSize, bytes + 14, 4);
      // The depth and the number of colors are read when the data is long enough to hold them;
      // they stay 0 otherwise.
      if (data.Size() >= 14 + 36) {
        std::memcpy(&bitCount, bytes + 14 + 14, 2);
        std::memcpy(&colorsUsed, bytes + 14 + 32, 4);
      }
      // No color count means the full palette of the depth: 8 bits give 256 entries of 4 bytes.
      // With a header of 40 bytes the pixels then start at 14 + 40 + 1024 = 1078.
      const DWORD paletteEntries = colorsUsed ? colorsUsed : bitCount <= 8 ? (1u << bitCount) : 0;
      // Header size and color count come from the document, so both are capped before the sum,
      // which therefore cannot overflow.
      const DWORD offset = 14 + std::min<DWORD>(headerSize, 1024) + std::min<DWORD>(paletteEntries, 256) * 4;
      if (data.Size() >= 14 + 12) {
        std::int32_t width = 0, height = 0;
        std::memcpy(&width, bytes + 14 + 4, 4);
        std::memcpy(&height, bytes + 14 + 8, 4);
        // A negative height marks rows stored from the top. It is widened before the sign is
        // turned, since the lowest 32-bit value has no positive counterpart.
        if (!FitsPictureData(width, height < 0 ? -Int64{height} : height, bitCount ? bitCount : 1,
                             data.Size() - offset, 4))
          return nullptr;
      }
      const Word signature = 19778;
      const DWORD size = static_cast<DWORD>(data.Size()), reserved = 0;
      // The 2 + 4 + 4 + 4 = 14 bytes fill the gap that PictureProperty left in front of the data.
      data.SetPosition(0);
      data.WriteBuffer(&signature, 2);
      data.WriteBuffer(&size, 4);
      data.WriteBuffer(&reserved, 4);
      data.WriteBuffer(&offset, 4);
      return new TBitmap;
    }
    case 0:
    case 5:
      return new TMetafile;
    case 7:
      // On success the stream holds a bitmap file, so an ordinary TBitmap can load it.
      return DeviceBitmapToDIB(picture) ? new TBitmap : nullptr;
    default:
      return nullptr;  // foreign metafiles are not read
  }
}

// The rows of a device-dependent bitmap (monochrome or 24 and 32 bits, rows padded to 2 bytes) rewritten as a
// bitmap file; false when the sizes do not fit the data.
bool TRFRTFReader::DeviceBitmapToDIB(TRFRTFPicture& picture) {
  const Integer w = picture.PicW, h = picture.PicH, bits = picture.BmpBitsPixel;
  if (picture.BmpPlanes != 1 || (bits != 1 && bits != 24 && bits != 32)) return false;
  // The row length the document gives, or else the pixels rounded up to 2 bytes.
  const Int64 rowIn = picture.BmpWidthBytes > 0 ? picture.BmpWidthBytes : (Int64{w} * bits + 15) / 16 * 2;
  // Checked twice: with the computed row length and with the one given, which may be longer. The
  // copying below therefore stays within the data.
  if (!FitsPictureData(w, h, bits, picture.DataStream.Size(), 2) || rowIn * h > picture.DataStream.Size()) return false;
  // Rows of a bitmap file are padded to 4 bytes. At 24 bits and a width of 3 a row has 10 bytes
  // coming in and 12 going out, so 2 zero bytes are added.
  const Int64 rowOut = (Int64{w} * bits + 31) / 32 * 4;
  // A monochrome picture needs a palette of two colors, 8 bytes, which puts its pixels at 14 + 40
  // + 8 = 62.
  const DWORD palette = bits == 1 ? 8 : 0, offset = 14 + 40 + palette;
  const DWORD size = static_cast<DWORD>(offset + rowOut * h);
  TMemoryStream dib;
  const Word signature = 19778;
  const DWORD zero = 0, headerSize = 40, imageSize = static_cast<DWORD>(rowOut * h);
  const std::int32_t width = w, height = -h;  // top-down rows, as the device bitmap holds them
  const Word planes = 1, bitCount = static_cast<Word>(bits);
  dib.WriteBuffer(&signature, 2);
  dib.WriteBuffer(&size, 4);
  dib.WriteBuffer(&zero, 4);
  dib.WriteBuffer(&offset, 4);
  dib.WriteBuffer(&headerSize, 4);
  dib.WriteBuffer(&width, 4);
  dib.WriteBuffer(&height, 4);
  dib.WriteBuffer(&planes, 2);
  dib.WriteBuffer(&bitCount, 2);
  // The last 24 bytes of the 40-byte header: compression 0, the size of the pixels, and four
  // zeros.
  for (DWORD value : {zero, imageSize, zero, zero, zero, zero}) dib.WriteBuffer(&value, 4);
  if (bits == 1) {
    const DWORD black = 0, white = 0xFFFFFF;
    dib.WriteBuffer(&black, 4);
    dib.WriteBuffer(&white, 4);
  }
  const auto* in = static_cast<const Byte*>(picture.DataStream.Memory());
  const AnsiString padding(static_cast<std::size_t>(rowOut), '\0');
  for (Integer y = 0; y < h; ++y) {
    // Takes the shorter of the two row lengths: surplus bytes of a long input row are dropped, and
    // a short one is filled up below.
    dib.WriteBuffer(in + y * rowIn, static_cast<Integer>(std::min(rowIn, rowOut)));
    if (rowOut > rowIn) dib.WriteBuffer(padding.data(), static_cast<Integer>(rowOut - rowIn));
  }
  picture.DataStream.Clear();
  picture.DataStream.WriteBuffer(dib.Memory(), static_cast<Integer>(dib.Size()));
  return true;
}

namespace {

// The records of a Windows metafile become an enhanced metafile sized by the picture (pixels for MM_TEXT, else
// 0.01 mm); records cut short of the size their header gives are no metafile.
void LoadWindowsMetafile(TMetafile& metafile, TRFRTFPicture& picture) {
  DWORD words = 0;
  // The header gives its length in 16-bit words, hence the doubling below. Data too short for the
  // field leaves 0 and is left to the conversion to refuse.
  if (picture.DataStream.Size() >= 10) std::memcpy(&words, static_cast<const Byte*>(picture.DataStream.Memory()) + 6, 4);
  if (Int64{words} * 2 > picture.DataStream.Size()) throw ERichFlowError("Invalid metafile");
  const METAFILEPICT size{picture.MapMode == MM_TEXT ? MM_TEXT : MM_ANISOTROPIC, picture.PicW, picture.PicH};
  TOwned<TMetafile> converted(SetWinMetaFileBits(static_cast<UINT>(picture.DataStream.Size()),
                                                 static_cast<const Byte*>(picture.DataStream.Memory()), nullptr, &size));
  // EndPicture catches the exception and counts the picture as damaged.
  if (!converted) throw ERichFlowError("Invalid metafile");
  metafile.Assign(converted.get());
}

// The one bitmap an enhanced metafile only wraps (a single EMR_SETDIBITSTODEVICE or EMR_STRETCHDIBITS among
// records that draw nothing), none otherwise.
TBitmap* WrappedBitmap(TMetafile& metafile) {
  // Saves the metafile to memory and walks its records. The caller owns the bitmap; null means
  // that the metafile should be kept as it is.
  TMemoryStream emf;
  metafile.SaveToStream(&emf);
  const auto* bytes = static_cast<const Byte*>(emf.Memory());
  const Int64 size = emf.Size();
  static const DWORD passed[] = {1, 9, 10, 11, 14, 17, 21, 24, 25, 33, 34, 37, 48, 70, 75};
  auto dword = [bytes](Int64 at) {
    DWORD v = 0;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  Int64 found = -1;
  for (Int64 at = 0; at + 8 <= size;) {
    const DWORD type = dword(at), length = dword(at + 4);
    // A record shorter than its own type and length fields could stall the walk, and one past the
    // end would lead out of the data.
    if (length < 8 || at + length > size) return nullptr;
    if (type == 80 || type == 81) {
      // A second bitmap means that the metafile is more than a wrapper.
      if (found >= 0 || length < 64) return nullptr;
      found = at;
    } else if (std::find(std::begin(passed), std::end(passed), type) == std::end(passed)) {
      // Any other record might draw something that would be lost with the metafile.
      return nullptr;
    }
    if (type == 14) break;  // EMR_EOF
    at += length;
  }
  if (found < 0) return nullptr;
  const DWORD length = dword(found + 4), offBmi = dword(found + 48), cbBmi = dword(found + 52),
              offBits = dword(found + 56), cbBits = dword(found + 60);
  // Both offsets count from the start of the record. The sums are made in 64 bits, so that large
  // values cannot wrap round and pass the test.
  if (cbBmi < 40 || Int64{offBmi} + cbBmi > length || Int64{offBits} + cbBits > length) return nullptr;
  TMemoryStream file;
  const Word signature = 19778;
  // A bitmap file is the 14-byte header, the bitmap info and the pixels. With 40 bytes of info and
  // 1200 of pixels the file has 1254 bytes, and the pixels start at 54.
  const DWORD fileSize = 14 + cbBmi + cbBits, zero = 0, offset = 14 + cbBmi;
  file.WriteBuffer(&signature, 2);
  file.WriteBuffer(&fileSize, 4);
  file.WriteBuffer(&zero, 4);
  file.WriteBuffer(&offset, 4);
  file.WriteBuffer(bytes + found + offBmi, static_cast<Integer>(cbBmi));
  file.WriteBuffer(bytes + found + offBits, static_cast<Integer>(cbBits));
  file.SetPosition(0);
  auto bitmap = std::make_unique<TBitmap>();
  try {
    bitmap->LoadFromStream(&file);
  } catch (const std::exception&) {
    return nullptr;
  }
  return bitmap.release();
}

}  // namespace

// Turns the gathered data into a graphic and offers it to the handler. A picture that is damaged
// or not taken gives way to the graphic a field kept in reserve, if there is one.
TRFRTFErrorCode TRFRTFReader::EndPicture() {
  // Text before the picture goes out first, so the order in the document is kept.
  if (TRFRTFErrorCode e = FlushPending(true, false)) return e;
  // The field's instruction already delivered the picture from its file; the copy in the field's
  // result would show it twice.
  if (state_->FieldPictureDone) {
    curPicture_.reset();
    return rtf_err_OK;
  }
  // DoDestination makes the picture whenever there is a handler, so its absence is an error just
  // in that case.
  if (!curPicture_) return OnNewPicture ? rtf_err_BadPicture : rtf_err_OK;
  TRFRTFPicture& picture = *curPicture_;
  // Null also stands for a type that is not read. Such a picture is not counted as damaged: the
  // handler still gets its data, with a null graphic.
  std::unique_ptr<TGraphic> graphic(MakePicture(picture));
  // a bitmap whose sizes do not fit its data is as damaged as one that does not load
  bool damaged = !graphic && (picture.PicType == 6 || picture.PicType == 7);
  if (graphic && picture.DataStream.Size() > 0) {
    try {
      picture.DataStream.SetPosition(0);
      if (picture.PicType == 5) {
        LoadWindowsMetafile(static_cast<TMetafile&>(*graphic), picture);
        if (ExtractMetafileBitmaps)
          if (TGraphic* bitmap = WrappedBitmap(static_cast<TMetafile&>(*graphic))) graphic.reset(bitmap);
        if (picture.PicW > 0 && picture.PicH > 0) {
          // The sides of a metafile are taken as hundredths of a millimetre, 2540 to the inch:
          // 5080 at 96 pixels per inch gives 192.
          picture.SuggestedWidth = static_cast<Integer>(Round(picture.PicW / 2540.0 * PixelsPerInch));
          picture.SuggestedHeight = static_cast<Integer>(Round(picture.PicH / 2540.0 * PixelsPerInch));
        }
      } else {
        graphic->LoadFromStream(&picture.DataStream);
      }
    } catch (const std::exception&) {
      damaged = true;
    }
  }
  if (damaged || (graphic && graphic->Empty())) {
    // a damaged or empty picture is left out (a \shppict one for its alternative) and counted
    ++damagedPictures_;
    // Lets the \nonshppict group that follows be read.
    if (picture.FromShpPict) shpPictInserted_ = false;
    curPicture_.reset();
    return DeliverFieldGraphic();
  }
  if (graphic) RFGraphicImportedHook(graphic.get());
  // The goal sizes are twips, 1440 to the inch, and replace the size worked out above when both
  // are given: 2880 at 96 pixels per inch gives 192.
  if (picture.PicWGoal != 0 && picture.PicHGoal != 0) {
    picture.SuggestedWidth = static_cast<Integer>(Round(static_cast<double>(picture.PicWGoal) * PixelsPerInch / 1440));
    picture.SuggestedHeight = static_cast<Integer>(Round(static_cast<double>(picture.PicHGoal) * PixelsPerInch / 1440));
  }
  bool inserted = false;
  if (OnNewPicture) {
    // The handler reads the paragraph properties and the table level from the state, so both are
    // brought up to date first.
    state_->ParaProps.Finalize();
    SyncTables(true);
    // Loading has moved the position; the handler gets the data from its start.
    picture.DataStream.SetPosition(0);
    try {
      OnNewPicture(this, &picture, graphic.get(), position_, "", inserted);
    } catch (const std::exception&) {
      curPicture_.reset();
      // A handler that throws ends the read. The graphic is still owned here and is freed on the
      // way out.
      return rtf_err_HandlerFailed;
    }
    if (picture.FromShpPict) shpPictInserted_ = inserted;
    if (inserted) {
      position_ = rtf_pos_ContinuePara;
      graphic.release();  // the handler took it
    }
  }
  curPicture_.reset();
  // Not taken: the field's own graphic gets its chance. When the picture was taken, that graphic
  // is no longer needed and is dropped.
  if (!inserted) return DeliverFieldGraphic();
  state_->FieldGraphic.reset();
  return rtf_err_OK;
}

// Offers the graphic that FieldPicture kept because it did not load properly. The handler owns it
// once it reports it as inserted; otherwise it is freed here. Without a handler or a kept graphic
// nothing happens.
TRFRTFErrorCode TRFRTFReader::DeliverFieldGraphic() {
  if (!OnNewPicture || !state_->FieldGraphic) return rtf_err_OK;
  state_->ParaProps.Finalize();
  RFGraphicImportedHook(state_->FieldGraphic.get());
  bool inserted = false;
  try {
    OnNewPicture(this, nullptr, state_->FieldGraphic.get(), position_, "", inserted);
  } catch (const std::exception&) {
    return rtf_err_HandlerFailed;
  }
  // Released before the reset below, which would otherwise free a graphic that now belongs to the
  // handler.
  if (inserted) state_->FieldGraphic.release();
  state_->FieldGraphic.reset();
  position_ = rtf_pos_ContinuePara;
  return rtf_err_OK;
}

TRFRTFErrorCode TRFRTFReader::EndObjectData() {
  if (TRFRTFErrorCode e = FlushPending(true, false)) return e;
  if (!OnNewObject || !curObject_) return rtf_err_OK;
  state_->ParaProps.Finalize();
  curObject_->ObjDataStream.SetPosition(0);
  try {
    // The handler sets objectInserted_, which decides whether the \result group that follows is
    // read.
    OnNewObject(this, curObject_.get(), position_, objectInserted_);
  } catch (const std::exception&) {
    return rtf_err_HandlerFailed;
  }
  position_ = rtf_pos_ContinuePara;
  return rtf_err_OK;
}

// ---- fields ----

namespace {

// The first argument after the field's word: switches passed over, a quoted argument without its quotes.
AnsiString FieldArgument(std::string_view s) {
  // Goes from word to word behind the field's name. From INCLUDEPICTURE \d "a b.png" it passes
  // over \d and answers a b.png; without quotes the argument ends at the next space.
  std::size_t i = s.find(' ');
  while (i != std::string_view::npos) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) return {};
    if (s[i] != '\\') break;
    i = s.find(' ', i);
  }
  if (i == std::string_view::npos) return {};
  if (s[i] == '"') {
    const std::size_t close = s.find('"', i + 1);
    // A quote that is not closed takes the rest of the text.
    return AnsiString(s.substr(i + 1, close == std::string_view::npos ? s.npos : close - i - 1));
  }
  const std::size_t end = s.find(' ', i);
  return AnsiString(s.substr(i, end == std::string_view::npos ? s.npos : end - i));
}

bool ToInteger(std::string_view s, Integer& value) {
  // The lowest 32-bit value serves as the sign of failure, so that one number cannot be read.
  const Integer sentinel = static_cast<Integer>(0x80000000u);
  value = RFStrToIntDef(Trim(s), sentinel);
  return value != sentinel;
}

}  // namespace

// The name of the field is compared in capitals, but the instruction is passed on as written,
// since file names and SEQ formats depend on case. FieldPicture tests for its own names.
void TRFRTFReader::EndFieldInstruction() {
  const AnsiString instruction = Trim(state_->FieldInstruction);
  const AnsiString upper = AnsiUpperCase(instruction);
  FieldPicture(instruction);
  if (upper.rfind("SYMBOL", 0) == 0) FieldSymbol(instruction);
  else if (upper.rfind("SEQ", 0) == 0) FieldSeq(instruction);
}

namespace {

// While a field's picture is delivered, the live instruction is the one of the field around it (a picture in a
// hyperlink's result is linked); given back afterwards.
class TOuterFieldInstruction {
 public:
  // Without an outer state the field's own instruction stays in place.
  TOuterFieldInstruction(TRFRTFReaderState& live, const TRFRTFReaderState* outer)
      : live_(live), own_(live.FieldInstruction) {
    if (outer) live_.FieldInstruction = outer->FieldInstruction;
  }
  // Being a destructor, this also puts the instruction back when the handler throws.
  ~TOuterFieldInstruction() { live_.FieldInstruction = own_; }
  TOuterFieldInstruction(const TOuterFieldInstruction&) = delete;
  TOuterFieldInstruction& operator=(const TOuterFieldInstruction&) = delete;

 private:
  TRFRTFReaderState& live_;
  AnsiString own_;
};

}  // namespace

// "INCLUDEPICTURE name" or "IMPORT name": the picture of a file, delivered at once, or after the field's
// result when it did not load properly and the result brings no picture.
void TRFRTFReader::FieldPicture(const AnsiString& instruction) {
  // Without a handler the field's result is read like any other text.
  if (!OnNewPicture) return;
  std::string_view text = instruction;
  if (!text.empty() && text[0] == '\\') text.remove_prefix(1);
  const AnsiString upper = AnsiUpperCase(text);
  if (upper.rfind("INCLUDEPICTURE", 0) != 0 && upper.rfind("IMPORT", 0) != 0) return;
  AnsiString name;
  // Field text doubles its backslashes. A run of them comes down to one, so C:\\img\\a.png becomes
  // C:\img\a.png.
  for (char c : FieldArgument(text))
    if (c != '\\' || name.empty() || name.back() != '\\') name += c;
  // When both parts have a separator at the joint, the one of the name is dropped, so the path has
  // a single one.
  if (!BasePath.empty() && (BasePath.back() == '\\' || BasePath.back() == '/') && !name.empty() &&
      (name[0] == '\\' || name[0] == '/'))
    name.erase(0, 1);
  try {
    // A colon means a drive or a URL, and such a name is used as it is; others are relative to
    // BasePath.
    if (name.find(':') == AnsiString::npos) name = BasePath + name;
    bool invalid = false;
    std::unique_ptr<TGraphic> graphic = LoadPictureFile(name, invalid);
    if (!graphic || invalid) {
      // A name may be written with percent escapes. The plain form is tried first, the decoded one
      // (my%20pic.png as my pic.png) when that fails or gives an invalid graphic.
      const AnsiString decoded = RFDecodePercentEscapes(name, false);
      bool decodedInvalid = false;
      if (decoded != name)
        if (auto other = LoadPictureFile(decoded, decodedInvalid)) {
          graphic = std::move(other);
          invalid = decodedInvalid;
          name = decoded;
        }
    }
    if (!graphic) return;
    if (invalid) {
      // Kept in reserve. A good picture in the field's result replaces it; otherwise EndPicture or
      // EndField delivers it.
      state_->FieldGraphic = std::move(graphic);
      return;
    }
    SyncTables(true);
    state_->ParaProps.Finalize();
    RFGraphicImportedHook(graphic.get());
    bool inserted = false;
    {
      // The top of the stack is the state saved within the field and already carries this
      // instruction. The one below was saved when the field began, so it holds the instruction of
      // the field around it.
      TOuterFieldInstruction outer(*state_, stateStack_.size() >= 2 ? stateStack_[stateStack_.size() - 2].get() : nullptr);
      // A handler that throws here does not stop the read: the exception ends in the catch below,
      // and the field's result is read as usual.
      OnNewPicture(this, nullptr, graphic.get(), position_, name, inserted);
    }
    if (inserted) {
      graphic.release();
      // Makes EndPicture pass over the picture in the field's result.
      state_->FieldPictureDone = true;
      position_ = rtf_pos_ContinuePara;
    }
  } catch (const std::exception&) {
  }
}

// The application's picture for a location, else a local file loaded by its extension (never a URL or a
// network path).
std::unique_ptr<TGraphic> TRFRTFReader::LoadPictureFile(const AnsiString& location, bool& invalid) {
  invalid = false;
  TGraphic* given = nullptr;
  // The application is asked first, for remote locations too. A graphic it gives becomes the
  // caller's, and it alone can mark a graphic as invalid.
  if (OnImportPicture) OnImportPicture(this, location, given, invalid);
  if (given) return std::unique_ptr<TGraphic>(given);
  // A scheme with "://" or a name that begins with two slashes or backslashes is not opened here.
  const bool remote = location.find("://") != AnsiString::npos || location.rfind("\\\\", 0) == 0 ||
                      location.rfind("//", 0) == 0;
  if (remote) return nullptr;
  try {
    TPicture picture;
    picture.LoadFromFile(location);
    if (!picture.Graphic()) return nullptr;
    // TPicture owns the graphic it loaded and frees it with itself, so a copy of the same class is
    // handed out.
    TOwned<TGraphic> copy = RFCreateGraphicOfClass(picture.Graphic()->ClassType());
    if (!copy) return nullptr;
    copy->Assign(picture.Graphic());
    return std::unique_ptr<TGraphic>(copy.release());
  } catch (const std::exception&) {
    return nullptr;
  }
}

// "SYMBOL code \f "font" \s size": the character in that font; a field that is not understood is passed over
// and its result read.
void TRFRTFReader::FieldSymbol(const AnsiString& instruction) {
  if (instruction.size() < 8) return;
  // Seven characters are the word SYMBOL and the space after it. SYMBOL 183 \f "Symbol" \s 10
  // gives the code 183, the font Symbol and the size 10. The switches may stand in either order,
  // but both are needed.
  const std::string_view rest = std::string_view(instruction).substr(7);
  const std::size_t fontAt = rest.find("\\f"), sizeAt = rest.find("\\s");
  if (fontAt == std::string_view::npos || sizeAt == std::string_view::npos) return;
  Integer code = 0;
  if (!ToInteger(rest.substr(0, rest.find(' ')), code)) return;
  const std::size_t open = rest.find('"', fontAt);
  const std::size_t close = open == std::string_view::npos ? open : rest.find('"', open + 1);
  if (close == std::string_view::npos) return;
  std::string_view sizeText = rest.substr(sizeAt + 2);
  while (!sizeText.empty() && sizeText[0] == ' ') sizeText.remove_prefix(1);
  sizeText = sizeText.substr(0, sizeText.find(' '));
  char* end = nullptr;
  const AnsiString sizeString(sizeText);
  const double size = std::strtod(sizeString.c_str(), &end);
  // The size has to be a number to its last character; otherwise the field is left alone.
  if (sizeString.empty() || end != sizeString.c_str() + sizeString.size()) return;
  TRFRTFCharProperties& props = state_->CharProps;
  const Integer oldSize = props.Size;
  props.ForcedFontName = AnsiString(rest.substr(open + 1, close - open - 1));
  props.Size = static_cast<Integer>(Round(size));
  // The text before the field was flushed at \field, so the buffer holds just this character and
  // takes the forced font alone. Size and font are put back right after the flush.
  text_ += static_cast<char>(code & 0xFF);
  FlushPending(false, false);
  props.Size = oldSize;
  props.ForcedFontName.clear();
}

void TRFRTFReader::FieldSeq(const AnsiString& instruction) {
  const AnsiString name = FieldArgument(instruction);
  static const char* const kinds[] = {"alphabetic", "ALPHABETIC", "roman", "ROMAN"};
  TRFRTFSeqType type = rtf_seq_Decimal;
  // The format switch is accepted with and without a space after \*. The position in the list plus
  // one is the enum value, and case tells the pairs apart: roman is 3, ROMAN is 4.
  for (const char* prefix : {"\\* ", "\\*"}) {
    for (int k = 0; k < 4 && type == rtf_seq_Decimal; ++k)
      if (instruction.find(AnsiString(prefix) + kinds[k]) != AnsiString::npos) type = static_cast<TRFRTFSeqType>(k + 1);
    if (type != rtf_seq_Decimal) break;
  }
  bool reset = false;
  Integer startFrom = 0;
  const std::size_t r = instruction.find("\\r ");
  // "\r 5" restarts the sequence at 5. The index r + 3 points behind the switch and its space;
  // without a digit there the sequence goes on counting.
  if (r != AnsiString::npos && r + 3 < instruction.size() && std::isdigit(static_cast<Byte>(instruction[r + 3]))) {
    reset = true;
    startFrom = RFStrToIntDef(instruction.substr(r + 3, instruction.find(' ', r + 3) - (r + 3)), 0);
  }
  // Without a handler the result stays in play, so the number saved in the document is read as
  // text.
  if (!OnNewSeq) return;
  state_->ParaProps.Finalize();
  try {
    OnNewSeq(this, position_, name, type, reset, startFrom);
  } catch (const std::exception&) {
  }
  position_ = rtf_pos_ContinuePara;
  // The handler stands for the number, so the text in the result is passed over. CloseGroup
  // carries the flag out to the field.
  state_->SkipFieldResult = true;
}

void TRFRTFReader::EndField() {
  // A graphic still here means that the result brought no picture that was taken. It is delivered
  // under the instruction of the surrounding field, as in FieldPicture.
  if (state_->FieldGraphic && OnNewPicture) {
    if (!stateStack_.empty()) state_->FieldInstruction = stateStack_.back()->FieldInstruction;
    SyncTables(true);
    DeliverFieldGraphic();
  }
  state_->FieldInstruction.clear();
  // This flag and the graphic are not part of what Assign restores, so they have to be cleared by
  // hand or they would act on the next field.
  state_->FieldPictureDone = false;
  state_->FieldGraphic.reset();
}

// ---- text ----

TRFRTFErrorCode TRFRTFReader::AddChar(Byte ch, bool closeTables, bool syncTables) {
  // Adds one byte to the text or ends the piece gathered so far. The bytes 0, 13 and 10 are not
  // stored: 0 just flushes, 13 makes the next piece start a new line and 10 a new paragraph.
  if (syncTables) SyncTables(closeTables);
  if (TabAsSeparateText && ch == 9) {
    TRFRTFPosition brk = rtf_pos_ContinuePara;
    // A tab goes out as a piece of its own: the text before it is flushed, then the tab alone. The
    // second flush needs position_ to be up to date, hence the assignment between them.
    if (TRFRTFErrorCode e = Flush(brk)) return e;
    position_ = brk;
    text_ += '\t';
    brk = rtf_pos_ContinuePara;
    TRFRTFErrorCode e = Flush(brk);
    if (e == rtf_err_OK) position_ = brk;
    return e;
  }
  if (ch == 0 || ch == 13 || ch == 10) {
    TRFRTFPosition brk = ch == 0 ? rtf_pos_ContinuePara : ch == 13 ? rtf_pos_NewLine : rtf_pos_NewPara;
    TRFRTFErrorCode e = Flush(brk);
    if (e == rtf_err_OK) position_ = brk;
    return e;
  }
  // One of the two buffers is in use at a time. Emptying the other kind first keeps characters in
  // the order of the document; AddUnicode does the same the other way round.
  if (!unicodeText_.empty()) {
    TRFRTFPosition brk = rtf_pos_ContinuePara;
    if (TRFRTFErrorCode e = Flush(brk)) return e;
    position_ = brk;
  }
  text_ += static_cast<char>(ch);
  return rtf_err_OK;
}

TRFRTFErrorCode TRFRTFReader::FlushPending(bool syncTables, bool closeTables) {
  // The two flags stand in the opposite order here and in AddChar.
  return AddChar(0, closeTables, syncTables);
}

// Delivers the pending piece. On entry brk says how the next piece will start, and on return it is
// what the caller should store in position_.
TRFRTFErrorCode TRFRTFReader::Flush(TRFRTFPosition& brk) {
  if (!hiddenSwitching_ && text_.empty() && unicodeText_.empty()) {
    if (position_ == rtf_pos_ContinuePara) return rtf_err_OK;
    if (brk == rtf_pos_ContinuePara) {
      // Nothing is pending, but a break is still to be used. After \par the position is NewPara; a
      // \b that follows just flushes and gets NewPara back, so the next text still starts a
      // paragraph. Two \par in a row do not stop here, and the second delivers an empty text for
      // the empty paragraph.
      brk = position_;
      return rtf_err_OK;
    }
  }
  state_->ParaProps.Finalize();
  TRFRTFErrorCode result = rtf_err_OK;
  try {
    if (OnNewUnicodeText && !unicodeText_.empty()) {
      OnNewUnicodeText(this, unicodeText_, position_);
    } else if (OnNewText) {
      OnNewText(this, text_, position_);
    }
  } catch (const std::exception&) {
    result = rtf_err_HandlerFailed;
  }
  // Cleared after a failed handler as well, so the same text is not sent twice.
  text_.clear();
  unicodeText_.clear();
  return result;
}

void TRFRTFReader::AddUnicode(char16_t ch) {
  if (state_->Destination == rtf_dest_Normal) {
    SyncTables(true);
    // Without a handler for Unicode text nothing is kept here; DoUnicode then lets the substitute
    // characters through as the text.
    if (!OnNewUnicodeText) return;
    if (!text_.empty()) {
      TRFRTFPosition brk = rtf_pos_ContinuePara;
      if (Flush(brk) == rtf_err_OK) position_ = brk;
    }
    if (ch != 0) unicodeText_ += ch;
    return;
  }
  if (state_->Destination != rtf_dest_LevelText || listTable_.empty() || listTable_.back()->empty()) return;
  TRFRTFListLevel97& level = *listTable_.back()->back();
  // The first Unicode character of a level text: the bytes so far, with the length in front, are
  // converted so that the wide form is complete from its beginning.
  if (level.LevelTextW.empty()) level.LevelTextW = CodePageToWide(level.LevelTextA);
  level.LevelTextW += ch;
  // The byte form grows too, so it stays usable for readers of LevelTextA.
  level.LevelTextA += WideToCodePage(WideString(1, ch));
}

TRFRTFErrorCode TRFRTFReader::DoUnicode(Integer param) {
  // RTF writes the character as a signed 16-bit number: -3913 becomes 0xF0B7.
  const auto ch = static_cast<char16_t>(param & 0xFFFF);
  auto routeConverted = [this, ch]() -> TRFRTFErrorCode {
    if (unicodeSkip_ <= 0) return rtf_err_OK;
    skipCount_ = unicodeSkip_;
    for (char c : WideToCodePage(WideString(1, ch)))
      if (TRFRTFErrorCode e = RouteChar(static_cast<Byte>(c))) return e;
    return rtf_err_OK;
  };
  switch (state_->Destination) {
    case rtf_dest_Normal:
      // skipCount_ is left alone, so the substitute characters that follow are read as the text.
      if (!OnNewUnicodeText) return rtf_err_OK;
      skipCount_ = unicodeSkip_;
      AddUnicode(ch);
      return rtf_err_OK;
    case rtf_dest_PNTextAfter:
    case rtf_dest_PNTextBefore: {
      const Integer font = curPNMarker_ ? curPNMarker_->MarkerFontIndex : -1;
      // Symbol fonts have their characters at 0xF000 and up. The low byte is the character's code
      // in the font, so 0xF0B7 goes on as 0xB7.
      if (font >= 0 && static_cast<std::size_t>(font) < fontTable_.size() &&
          AnsiSameText(fontTable_[static_cast<std::size_t>(font)].FontName, "Symbol") && (ch >> 8) == 0xF0) {
        skipCount_ = unicodeSkip_;
        return RouteChar(static_cast<Byte>(ch & 0xFF));
      }
      return routeConverted();
    }
    case rtf_dest_LevelText:
      skipCount_ = unicodeSkip_;
      AddUnicode(ch);
      return rtf_err_OK;
    case rtf_dest_BookmarkStart:
    case rtf_dest_FieldInstruction:
      skipCount_ = unicodeSkip_;
      FlushNameBytes();
      AddNameText(LiveName(), WideString(1, ch));
      return rtf_err_OK;
    case rtf_dest_StyleSheetEntry:
    case rtf_dest_ColorTable:
    case rtf_dest_Picture:
    case rtf_dest_Object:
    case rtf_dest_ParaNumbering:
    case rtf_dest_SectionNumbering:
    case rtf_dest_List:
    case rtf_dest_ListLevel:
    case rtf_dest_ListOverride:
    case rtf_dest_ListOverrideLevel:
    case rtf_dest_Skip:
    case rtf_dest_UnicodePair:
      return rtf_err_OK;
    default:
      return routeConverted();
  }
}

// A byte of a field instruction or a bookmark name is a character of the run's code page; the bytes of a run
// are converted together (FlushNameBytes), at the run's end.
void TRFRTFReader::AddNameByte(Byte ch) {
  const unsigned codePage = RunCodePage();
  // The bytes gathered so far belong to the old code page and are converted with it before the
  // change.
  if (codePage != nameCodePage_) {
    FlushNameBytes();
    nameCodePage_ = codePage;
  }
  nameBytes_ += static_cast<char>(ch);
  // Remembers a lead byte of a two-byte character. The byte after a lead is its second half
  // whatever its value, so it is not tested itself.
  nameLead_ = !nameLead_ && IsDBCSLeadByteEx(codePage, ch) ? ch : 0;
}

AnsiString& TRFRTFReader::LiveName() {
  return state_->Destination == rtf_dest_BookmarkStart ? state_->BookmarkName : state_->FieldInstruction;
}

// The bytes of the run so far into the live name or instruction; a last lead byte waits for its pair.
void TRFRTFReader::FlushNameBytes() {
  // Nothing to convert when the buffer is empty or holds just a lead byte.
  if (nameBytes_.size() <= (nameLead_ ? 1u : 0u)) return;
  std::string bytes = std::move(nameBytes_);
  nameBytes_.clear();
  // The lead byte stays in the buffer until its second half arrives; converted alone it would not
  // give the character.
  if (nameLead_) {
    nameBytes_ += bytes.back();
    bytes.pop_back();
  }
  AddNameText(LiveName(), RFRawUnicodeToWideString(RFAnsiToRawUnicode(nameCodePage_, bytes)));
}

// Names and instructions are system text: a character Windows-1252 lacks goes in as the percent escapes of its
// UTF-8 (a high surrogate waits for its low one).
void TRFRTFReader::AddNameText(AnsiString& name, WideString text) {
  if (nameHigh_) text.insert(text.begin(), std::exchange(nameHigh_, 0));
  if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
    nameHigh_ = text.back();
    text.pop_back();
  }
  name += RFPercentEscapedText(text);
}

Cardinal TRFRTFReader::RunCodePage() const {
  const TRFRTFCharProperties& c = state_->CharProps;
  // The code page for bytes in the current run, from the most specific source to the least: a
  // forced symbol font, the font's own \cpg, its charset, and last the document's code page.
  if (c.ForcedFontName == "Symbol" || c.ForcedFontName == "Wingdings") return 1252;
  const Integer index = c.RunFontIndex();
  // The index can be out of range, because the font search answers 0 for an empty table too.
  if (index < 0 || static_cast<std::size_t>(index) >= fontTable_.size()) return codePage_;
  const TRFRTFFont& font = fontTable_[static_cast<std::size_t>(index)];
  if (font.CodePage != 0) return font.CodePage;
  if (font.FontCharset == 2) return 1252;
  const unsigned charsetCodePage = RFCharsetToCodePage(font.FontCharset);
  return charsetCodePage ? charsetCodePage : codePage_;
}

AnsiString TRFRTFReader::WideToCodePage(const WideString& text) const {
  if (text.empty()) return {};
  // Four bytes for each 16-bit unit leave room for multi-byte code pages.
  AnsiString out(text.size() * 4, '\0');
  const DWORD flags = 0x270;
  int n = WideCharToMultiByte(codePage_, flags, text.data(), static_cast<int>(text.size()), out.data(),
                              static_cast<int>(out.size()), "?", nullptr);
  // Some code pages do not take these flags, or may not be installed; the system's own page is
  // tried next. Code page 0 already is that one, so it is not tried twice.
  if (n <= 0 && codePage_ != 0)
    n = WideCharToMultiByte(CP_ACP, flags, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()), "?", nullptr);
  // The last resort is one question mark per unit, so the text keeps its length.
  if (n <= 0) return AnsiString(text.size(), '?');
  out.resize(static_cast<std::size_t>(n));
  return out;
}

WideString TRFRTFReader::CodePageToWide(std::string_view text) const {
  if (text.empty()) return {};
  WideString out(text.size() * 2, u'\0');
  const DWORD flags = MB_PRECOMPOSED | MB_USEGLYPHCHARS;
  int n = MultiByteToWideChar(codePage_, flags, text.data(), static_cast<int>(text.size()), out.data(),
                              static_cast<int>(out.size()));
  // Falls back in the same way as WideToCodePage: to the system's code page, then to question
  // marks.
  if (n <= 0 && codePage_ != 0)
    n = MultiByteToWideChar(CP_ACP, flags, text.data(), static_cast<int>(text.size()), out.data(),
                            static_cast<int>(out.size()));
  if (n <= 0) return WideString(text.size(), u'?');
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// ---- events ----

void TRFRTFReader::UpdateMarker() {
  // Lets a marker follow the formatting of the text. A bit set in KeptProperties protects what the
  // marker was given itself: font 0x01, size 0x02, color 0x04, bold 0x08, italic 0x10, strikeout
  // 0x40. A marker with \pncf keeps its color but takes the size of the text.
  if (!OnUpdateMarker) return;
  TRFRTFParaProperties& para = state_->ParaProps;
  if (para.HasMarker()) {
    TRFRTFMarkerProperties& m = *para.GetMarker();
    const TRFRTFCharProperties& c = state_->CharProps;
    if (!(m.KeptProperties & 0x04)) m.MarkerColor = c.Color;
    if (!(m.KeptProperties & 0x01)) m.MarkerFontIndex = c.FontIndex;
    if (!(m.KeptProperties & 0x02)) m.MarkerFontSize = c.Size;
    if (!(m.KeptProperties & 0x08)) SetStyleBit(m.MarkerFontStyle, fsBold, c.Style.Contains(fsBold));
    if (!(m.KeptProperties & 0x10)) SetStyleBit(m.MarkerFontStyle, fsItalic, c.Style.Contains(fsItalic));
    if (!(m.KeptProperties & 0x40)) SetStyleBit(m.MarkerFontStyle, fsStrikeOut, c.Style.Contains(fsStrikeOut));
  }
  // Sent without a marker as well, so the handler can learn that the paragraph has none.
  OnUpdateMarker(this);
}

bool TRFRTFReader::FireTable(TRFRTFTableEventKind kind) {
  // The marker belongs to the paragraph before the table event, so it is reported first.
  UpdateMarker();
  // Stays true without a handler, so that the loops which close tables can come to an end.
  bool processed = true;
  if (OnTable) OnTable(this, kind, processed);
  return processed;
}

void TRFRTFReader::SyncTables(bool closeTables) {
  const TRFRTFParaProperties& para = state_->ParaProps;
  // The level asked for comes from the document, so it is limited before the loop sends an event
  // per level.
  const Integer wanted = std::clamp<Integer>(para.TableLevel(), 0, RFRTFMaxTableLevel);
  // \absnoovrlp keeps the open tables open, whatever the caller asked for.
  if (para.NoTableClose) closeTables = false;
  // Going from level 0 to 2 sends two start events, the outer table first. Closing sends one end
  // event per level and stops early when the handler answers that it did not process one.
  for (; tableLevel_ < wanted; ++tableLevel_) FireTable(rtf_te_TableStart);
  if (closeTables)
    while (tableLevel_ > wanted && FireTable(rtf_te_TableEnd)) --tableLevel_;
}

// ---- properties ----

bool TRFRTFReader::ColorAt(Integer index, TColor& color) const {
  // An index outside the table leaves the color as it was. Callers rely on this and mostly ignore
  // the result.
  if (index < 0 || static_cast<std::size_t>(index) >= colorTable_.size()) return false;
  color = colorTable_[static_cast<std::size_t>(index)];
  return true;
}

int TRFRTFReader::FontIndexOf(Integer number) { return fontTable_.IndexOfFontNo(number, state_->DefFontNumber); }

TRFRTFTab& TRFRTFReader::PendingTab() {
  // The last tab of the list is the one being described: alignment and leader come before the \tx
  // that gives the position and opens the next.
  TRFRTFTabList* tabs = state_->ParaProps.GetTabs();
  if (tabs->empty()) tabs->emplace_back();
  return tabs->back();
}

void TRFRTFReader::SetHidden(bool hidden) {
  TRFRTFCharProperties& c = state_->CharProps;
  if (hidden != c.Hidden) {
    // Makes Flush send an event even with no text, so the handler notices the start of hidden
    // text.
    hiddenSwitching_ = hidden;
    // With nothing pending, the event should already show the hidden state. Pending text is still
    // visible text, so it goes out before the flag changes.
    if (hidden && text_.empty() && unicodeText_.empty()) c.Hidden = true;
    FlushPending(false, false);
    hiddenSwitching_ = false;
  }
  c.Hidden = hidden;
}

// The destination decides what a property means. \cf (14) colors the text in the body, but the
// marker in a list level; in skipped groups it has no effect.
TRFRTFErrorCode TRFRTFReader::DoProperty(Byte id, Integer param) {
  switch (state_->Destination) {
    case rtf_dest_Skip:
    case rtf_dest_UnicodePair: return rtf_err_OK;
    case rtf_dest_ColorTable: ColorTableProperty(id, param); return rtf_err_OK;
    case rtf_dest_StyleSheetEntry: StyleEntryProperty(id, param); return rtf_err_OK;
    case rtf_dest_Picture: PictureProperty(id, param); return rtf_err_OK;
    case rtf_dest_Object: ObjectProperty(id, param); return rtf_err_OK;
    case rtf_dest_ParaNumbering:
    case rtf_dest_SectionNumbering: NumberingProperty(id, param); return rtf_err_OK;
    case rtf_dest_List: ListProperty(id, param); return rtf_err_OK;
    case rtf_dest_ListLevel: ListLevelProperty(id, param); return rtf_err_OK;
    case rtf_dest_ListOverride:
    case rtf_dest_ListOverrideLevel: ListOverrideProperty(id, param); return rtf_err_OK;
    default: return GeneralProperty(id, param);
  }
}

void TRFRTFReader::ColorTableProperty(Byte id, Integer param) {
  if (id < 76 || id > 78 || colorTable_.empty()) return;
  TColor& c = colorTable_.back();
  // The first component turns the automatic color into black, so that the parts can be added with
  // or. An entry without components stays automatic.
  if (c == rtf_AutoColor) c = 0;
  // Red, green and blue have the ids 76 to 78 and go to bits 0, 8 and 16: \red255\green128\blue0
  // gives 0x0080FF.
  c |= static_cast<TColor>((param & 0xFF) << ((id - 76) * 8));  // each component kept to 0..255
}

void TRFRTFReader::StyleEntryProperty(Byte id, Integer param) {
  if (styleSheet_.empty()) return;
  TRFRTFStyleSheetEntry& entry = *styleSheet_.back();
  switch (id) {
    // The three style words store the number and the kind through DoDestination, which also
    // handles the change of destination.
    case 81: DoDestination(8, param); break;
    case 82: DoDestination(9, param); break;
    case 83: DoDestination(10, param); break;
    // Looked up at once, so a style can refer to styles that stand before it, or to itself; for a
    // number that comes later the pointer is null.
    case 84: entry.BasedOn = styleSheet_.EntryByNo(param); break;
    case 85: entry.NextStyle = styleSheet_.EntryByNo(param); break;
    case 86: entry.IsAdditive = true; break;
    case 87: entry.IsHidden = true; break;
    default: break;
  }
}

void TRFRTFReader::PictureProperty(Byte id, Integer param) {
  if (!curPicture_) return;
  TRFRTFPicture& p = *curPicture_;
  switch (id) {
    case 88: p.PicW = param; break;
    case 89: p.PicH = param; break;
    case 90: p.ScaleX = param; break;
    case 91: p.ScaleY = param; break;
    case 92: p.PicWGoal = param; break;
    case 93: p.PicHGoal = param; break;
    case 94: p.BmpWidthBytes = param; break;
    case 95: p.BmpBitsPixel = param; break;
    case 96: p.BmpPlanes = param; break;
    case 97:
      p.PicType = static_cast<Byte>(param);
      if (param == 6) p.DataStream.SetPosition(14);  // room for the bitmap file header
      break;
    case 98:
      p.PicType = 5;
      // A mode outside 2 to 8 counts as 1, which is MM_TEXT.
      p.MapMode = param >= 2 && param <= 8 ? param : 1;
      break;
    case 99: p.IsPicBmp = true; break;
    default: break;
  }
}

void TRFRTFReader::ObjectProperty(Byte id, Integer param) {
  if (!curObject_) return;
  if (id == 100) curObject_->ObjType = static_cast<Byte>(param);
  if (id == 101) curObject_->ObjWidth = param;
  if (id == 102) curObject_->ObjHeight = param;
}

void TRFRTFReader::NumberingProperty(Byte id, Integer param) {
  // \pn and \pnseclvl share their words. The first fills the marker of the paragraph being read,
  // the second the section's marker for the remembered level.
  TRFRTFMarkerProperties* m = nullptr;
  if (state_->Destination == rtf_dest_ParaNumbering) {
    m = curPNMarker_.get();
  } else if (sectionLevel_ >= 1 && sectionLevel_ <= 11) {  // the level numbers 1 to 11 only
    m = &(*state_->SectionProps.GetLevelMarkers())[static_cast<std::size_t>(sectionLevel_ - 1)];
  }
  if (!m) return;
  switch (id) {
    case 103: {
      const auto* levels = state_->SectionProps.LevelMarkers();
      // The section's marker for this level is the starting point, and later words in the group
      // change single properties. LevelNo is set after the copy, which would overwrite it.
      if (levels && param >= 1 && param <= 11) CopyMarker(*m, (*levels)[static_cast<std::size_t>(param - 1)], true);
      m->LevelNo = param;
      break;
    }
    case 104: m->IsHanging = true; break;
    case 105: m->NumberingKind = param; break;
    case 106: SetStyleBit(m->MarkerFontStyle, fsBold, param != 0); break;
    case 107: SetStyleBit(m->MarkerFontStyle, fsItalic, param != 0); break;
    case 108: SetStyleBit(m->MarkerFontStyle, fsUnderline, param != 0); break;
    case 109: SetStyleBit(m->MarkerFontStyle, fsStrikeOut, param != 0); break;
    case 110:
      // Marks the color as the marker's own, so UpdateMarker does not replace it by that of the
      // text; font and size below do the same. A color that is not in the table sets no mark.
      if (ColorAt(param, m->MarkerColor)) m->KeptProperties |= 0x04;
      break;
    case 111:
      m->MarkerFontIndex = FontIndexOf(param);
      m->KeptProperties |= 0x01;
      break;
    case 112:
      m->MarkerFontSize = HalfRounded(param);
      m->KeptProperties |= 0x02;
      break;
    case 113: m->MarkerIndentTw = param; break;
    case 114: m->MarkerSpaceTw = param; break;
    case 115: m->MarkerAlign = static_cast<Byte>(param); break;
    case 116: m->StartValue = param; break;
    default: break;
  }
}

void TRFRTFReader::ListProperty(Byte id, Integer param) {
  if (listTable_.empty()) return;
  if (id == 118) listTable_.back()->ListID = param;
  if (id == 120) listTable_.back()->ListIsSimple = param != 0;
}

void TRFRTFReader::ListLevelProperty(Byte id, Integer param) {
  // The words after \listlevel belong to the level added last.
  if (listTable_.empty() || listTable_.back()->empty()) return;
  TRFRTFListLevel97& level = *listTable_.back()->back();
  switch (id) {
    // Formatting words have the ids they have in text, but here they describe the marker, and
    // indents and tabs the level.
    case 0: SetStyleBit(level.MarkerFontStyle, fsBold, param != 0); break;
    case 1: SetStyleBit(level.MarkerFontStyle, fsItalic, param != 0); break;
    case 2: SetStyleBit(level.MarkerFontStyle, fsStrikeOut, param != 0); break;
    case 3: SetStyleBit(level.MarkerFontStyle, fsUnderline, param != 0); break;
    case 13:
      level.MarkerFontSize = HalfRounded(param);
      level.SizeGiven = true;
      break;
    case 14: ColorAt(param, level.MarkerColor); break;
    case 21: level.LevelLeftTw = param; break;
    case 23: level.LevelFirstTw = param; break;
    case 72: level.LevelTabTw = param; break;
    case 48: level.MarkerFontIndex = FontIndexOf(param); break;
    case 49:
      // \af counts when no \f has given a font before it.
      if (level.MarkerFontIndex < 0) level.MarkerFontIndex = FontIndexOf(param);
      break;
    case 122: level.StartValue = param; break;
    case 123: {
      // Pairs of the RTF number format and the kind used here, which matches the values of the \pn
      // words: 1, capital roman, becomes 5 as for \pnucrm. A format not in the list falls back to
      // 1, decimal.
      static const std::pair<Integer, Integer> kinds[] = {{0, 1}, {1, 5}, {2, 4}, {3, 3}, {4, 2}, {23, 6}, {255, 7}};
      level.NumberingKind = 1;
      for (const auto& [nfc, kind] : kinds)
        if (nfc == param) level.NumberingKind = kind;
      break;
    }
    case 124:
      // RTF counts left, center, right here, while alignment is stored as left 0, right 1, center
      // 2. So 1 and 2 change places, and other values leave it as it was.
      if (param == 0) level.MarkerAlign = 0;
      if (param == 1) level.MarkerAlign = 2;
      if (param == 2) level.MarkerAlign = 1;
      break;
    case 125: level.IsOldStyle = param != 0; break;
    case 126: level.MarkerIndentTw = param; break;
    case 127: level.MarkerSpaceTw = param; break;
    case 128: level.FollowChar = static_cast<Byte>(param); break;
    case 129: level.IsLegal = param != 0; break;
    case 130: level.DontRestart = param != 0; break;
    default: break;
  }
}

void TRFRTFReader::ListOverrideProperty(Byte id, Integer param) {
  if (listOverrideTable_.empty()) return;
  TRFRTFListOverride97& o = *listOverrideTable_.back();
  if (state_->Destination == rtf_dest_ListOverride) {
    // Resolved at once, so the list table has to be read before the overrides; an unknown list
    // gives -1.
    if (id == 118) o.ListIndex = listTable_.IndexOfListID(param);
    if (id == 132) o.OverrideNo = param;
    if (id == 131) o.OverrideCount = param;
    return;
  }
  if (o.empty()) return;
  // Stored with the override's last level. The start value takes effect together with the flag set
  // by \listoverridestartat.
  if (id == 122) o.back().OverrideStart = param;
  if (id == 133) o.back().UseStart = true;
}

namespace {
void SetPageWord(TRFRTFDocProperties& doc, Integer& field, Integer value) {
  field = value;
  // Tells a page set-up that the document gave from the default values.
  doc.PageGiven = true;
}
void SetSectionPageWord(TRFRTFSectionProperties& section, Integer& field, Integer value) {
  // Negative sizes and margins count as 0.
  field = std::max<Integer>(value, 0);
  section.PageGiven = true;
}
}  // namespace

TRFRTFErrorCode TRFRTFReader::GeneralProperty(Byte id, Integer param) {
  TRFRTFReaderState& s = *state_;
  TRFRTFCharProperties& c = s.CharProps;
  TRFRTFParaProperties& p = s.ParaProps;
  TRFRTFDocProperties& doc = s.DocProps;
  TRFRTFSectionProperties& sec = s.SectionProps;
  // Both helpers create the row when there is none yet, so a row word may come without a \trowd
  // before it.
  auto row = [&s]() { return s.GetRowProps(); };
  auto cell = [&s]() { return s.GetRowProps()->CurrentCell(); };
  switch (id) {
    case 0: SetStyleBit(c.Style, fsBold, param != 0); break;
    case 1: SetStyleBit(c.Style, fsItalic, param != 0); break;
    case 2: SetStyleBit(c.Style, fsStrikeOut, param != 0); break;
    case 3:
      SetStyleBit(c.Style, fsUnderline, param != 0);
      c.UnderlineType = 0;
      break;
    case 4:
      SetStyleBit(c.Style, fsUnderline, param != 0);
      if (param > 0) c.UnderlineType = static_cast<Byte>(param);
      break;
    case 5: ColorAt(param, c.UnderlineColor); break;
    case 6: c.BiDiMode = static_cast<Byte>(param); break;
    case 7: c.CharScaleX = param; break;
    case 8: c.CharSpacingTw = param; break;
    case 9: c.SScriptType = static_cast<Byte>(param); break;
    case 10: c.VShift = param; break;
    case 11: c.VShift = -param; break;
    case 12: c.StyleEx = static_cast<Byte>(param != 0 ? (c.StyleEx | rtf_fsAllCaps) : (c.StyleEx & ~rtf_fsAllCaps)); break;
    case 13: c.Size = HalfRounded(param); break;
    case 14: ColorAt(param, c.Color); break;
    case 15:
      // A \highlight wins over the background color, so the color is taken just while there is no
      // highlight. The automatic color means no background.
      if (c.HighlightIndex < 0 && ColorAt(param, c.BackColor) && c.BackColor == rtf_AutoColor) c.BackColor = clNone;
      break;
    case 16:
      c.HighlightIndex = param;
      if (ConvertHighlight == rtf_hl_Ignore) break;
      // Index 0 and numbers above 16 clear the background. In the other mode the index is looked
      // up in the document's color table.
      if (ConvertHighlight == rtf_hl_FixedColors) c.BackColor = param >= 1 && param <= 16 ? HighlightColors[param - 1] : clNone;
      else ColorAt(param, c.BackColor);
      if (c.BackColor == rtf_AutoColor) c.BackColor = clNone;
      break;
    case 17: c.Language = param; break;
    case 18: s.DefLanguage = param; break;
    case 19: p.LineSpacing = param; break;
    case 20: p.LineSpacingMulti = static_cast<Byte>(param); break;
    case 21: p.LeftIndentTw = param; break;
    case 22: p.RightIndentTw = param; break;
    case 23: p.FirstIndentTw = param; break;
    case 24: sec.Columns = param; break;
    case 25: sec.PageNumXTw = param; break;
    case 26: sec.PageNumYTw = param; break;
    case 27: sec.HeaderPosTw = param; break;
    case 28: sec.FooterPosTw = param; break;
    case 29: SetPageWord(doc, doc.PaperWidthTw, param); break;
    case 30: SetPageWord(doc, doc.PaperHeightTw, param); break;
    case 31: SetPageWord(doc, doc.LeftMarginTw, param); break;
    case 32: SetPageWord(doc, doc.RightMarginTw, param); break;
    case 33: SetPageWord(doc, doc.TopMarginTw, param); break;
    case 34: SetPageWord(doc, doc.BottomMarginTw, param); break;
    case 35: doc.PageNumberStart = param; break;
    case 36: sec.BreakKind = static_cast<Byte>(param); break;
    case 37: sec.PageNumFormat = static_cast<Byte>(param); break;
    case 38: doc.FacingPages = static_cast<Byte>(param); break;
    case 39:
      doc.MirrorMargins = static_cast<Byte>(param);
      doc.PageGiven = true;
      break;
    case 40:
      doc.Landscape = static_cast<Byte>(param);
      doc.PageGiven = true;
      break;
    case 41: SetPageWord(doc, doc.ViewScale, param); break;
    case 42:
      doc.ViewZoomKind = static_cast<Byte>(param);
      doc.PageGiven = true;
      break;
    case 43: p.Alignment = static_cast<Byte>(param); break;
    case 44: p.BiDiMode = static_cast<Byte>(param); break;
    case 45: p.Reset(); break;
    case 46:
      // Looked up at the first \plain and not at \deff, because \deff stands in front of the font
      // table.
      if (s.DefFontIndex < 0) s.DefFontIndex = FontIndexOf(s.DefFontNumber);
      c.Reset(s.DefLanguage, s.DefFontIndex);
      break;
    case 47: sec.Reset(); break;
    case 48:
      // In the font table \f starts a new font. In the style sheet and in text it picks one by
      // number.
      if (s.Destination == rtf_dest_FontTable) {
        fontTable_.emplace_back();
        fontTable_.back().FontNo = param;
      } else if (s.Destination == rtf_dest_StyleSheet) {
        if (!styleSheet_.empty()) styleSheet_.back()->StyleCharProps.FontIndex = FontIndexOf(param);
      } else if (s.Destination == rtf_dest_Normal || s.Destination == rtf_dest_BookmarkStart ||
                 s.Destination == rtf_dest_FieldInstruction || s.Destination == rtf_dest_LevelText) {
        c.FontIndex = FontIndexOf(param);
      }
      break;
    case 49:  // the associated font: the font of right-to-left text when it follows \rtlch
      if (c.BiDiMode == 2 && (s.Destination == rtf_dest_Normal || s.Destination == rtf_dest_FieldInstruction))
        c.AssocFontIndex = FontIndexOf(param);
      break;
    case 50:
      if (s.Destination == rtf_dest_Normal) s.DefFontNumber = param;
      break;
    case 51: p.SpaceBeforeTw = param; break;
    case 52: p.SpaceAfterTw = param; break;
    case 53: s.BorderTarget = 0; break;
    case 54:
      // The first style word for a side counts; later ones do not change it. A side without a
      // width gets 10 twips, so that the border shows. \brdrw replaces the width whether it comes
      // before or after.
      if (TRFRTFBorderSide* side = s.ActiveBorderSide(); side && side->Style == 0) {
        side->Style = static_cast<Byte>(param);
        if (param != 0 && side->WidthTw == 0) side->WidthTw = 10;
      }
      break;
    case 55:
      s.BorderTarget = 1;
      p.ActiveSide = static_cast<Byte>(param & 3);
      break;
    case 56:
      if (TRFRTFBorderSide* side = s.ActiveBorderSide()) side->WidthTw = param;
      break;
    case 57:
      if (TRFRTFBorderSide* side = s.ActiveBorderSide()) ColorAt(param, side->Color);
      break;
    // Goes to the paragraph's side, even when a row or cell border is being described.
    case 58: p.GetBorder()->Side(p.ActiveSide)->SpaceTw = param; break;
    case 59: ColorAt(param, p.Color); break;
    case 60: ColorAt(param, p.PatternColor); break;
    case 61: p.ShadingPct = param; break;
    case 62: codePage_ = static_cast<Cardinal>(param); break;
    case 63: return DoUnicode(param);
    case 64: unicodeSkip_ = std::max<Integer>(param, 0); break;
    case 65:
      if (OnRequiredPageBreak) {
        if (TRFRTFErrorCode e = FlushPending(true, true)) return e;
        OnRequiredPageBreak(this);
      }
      break;
    case 69: SetHidden(param != 0); break;
    case 70: p.KeepLinesTogether = param != 0; break;
    case 71: p.KeepWithNext = param != 0; break;
    case 72: {
      TRFRTFTabList* tabs = p.GetTabs();
      if (tabs->empty()) tabs->emplace_back();
      tabs->back().PositionTw = param;
      // Opens the entry for the next tab. For \tqr\tldot\tx2880 the alignment and the leader went
      // to the last entry, which gets its position here.
      tabs->emplace_back();
      break;
    }
    case 73: PendingTab().Align = static_cast<Byte>(param); break;
    case 74: PendingTab().Leader = static_cast<Byte>(param); break;
    case 75: PendingTab().IsListTab = true; break;
    case 79:
      if (s.Destination == rtf_dest_FontTable && !fontTable_.empty()) fontTable_.back().FontFamily = static_cast<Byte>(param);
      break;
    case 80:
      if (s.Destination == rtf_dest_FontTable && !fontTable_.empty())
        fontTable_.back().FontCharset = param > 255 || param < 0 ? 77 : static_cast<Byte>(param);
      break;
    case 183:
      // A code page the system does not know is ignored, so RunCodePage goes by the charset
      // instead.
      if (s.Destination == rtf_dest_FontTable && !fontTable_.empty() && param > 0 &&
          IsValidCodePage(static_cast<unsigned>(param)))
        fontTable_.back().CodePage = static_cast<Cardinal>(param);
      break;
    case 117: return DoDestination(22, param);
    // An unknown number, such as \ls0 when no override has it, gives -1, so the paragraph has no
    // override.
    case 132: p.ListOverrideIndex = listOverrideTable_.IndexOfOverrideNo(param); break;
    case 134: p.ListLevel = std::max<Integer>(param, 0); break;
    case 135:
      if (s.InNote && OnNote) OnNote(this, rtf_ne_EndNote, position_);
      break;
    case 136:
      if (OnNote) {
        if (TRFRTFErrorCode e = FlushPending(true, false)) return e;
        // The handler reads the paragraph from the state, and the text before the reference has
        // already gone out, so the number lands in its place.
        p.Finalize();
        OnNote(this, rtf_ne_Reference, position_);
        position_ = rtf_pos_ContinuePara;
      }
      break;
    case 137:
      // The cells of the row are completed and the tables opened to the right level before the
      // handler hears of the row's end.
      row()->FinishCells();
      SyncTables(true);
      FireTable(rtf_te_RowEnd);
      break;
    case 138: {
      // A cell ends in this order: the tables it lies in are opened, its text is delivered, the
      // next text is set to start a paragraph, and then the event goes out. An empty cell thus
      // still gets its table and its event.
      SyncTables(true);
      const TRFRTFErrorCode e = FlushPending(false, false);
      position_ = rtf_pos_NewPara;
      FireTable(rtf_te_CellEnd);
      return e;
    }
    case 139: p.InTable = true; break;
    case 140:
      p.NestingLevel = std::clamp<Integer>(param, 0, RFRTFMaxTableLevel);
      // \itap0 sets the nesting to 0 but does not take the paragraph out of a table; \pard does
      // that.
      if (param > 0) p.InTable = true;
      break;
    case 141: row()->IsLastRow = true; break;
    case 142: row()->Reset(); break;
    case 143:
      row()->RowAlign = static_cast<Byte>(param);
      row()->RowAlignSet = true;
      break;
    case 144: row()->CellGapTw = param; break;
    case 145: row()->RowLeftTw = param; break;
    // The sign in RTF tells an exact height from a minimum one; just the size is kept here.
    case 146: row()->RowHeightTw = param < 0 ? -param : param; break;
    case 147: row()->IsHeader = true; break;
    // The sides are stored in the order left, top, right, bottom, like the border sides, so
    // \trpaddr goes to 2 and \trpaddt to 1. The spacing words below do the same.
    case 148: row()->CellPaddingTw[0] = param; break;
    case 149: row()->CellPaddingTw[2] = param; break;
    case 150: row()->CellPaddingTw[1] = param; break;
    case 151: row()->CellPaddingTw[3] = param; break;
    // Unit 3 means twips. A padding in another unit is not counted as given.
    case 152: row()->PaddingGiven[0] = param == 3; break;
    case 153: row()->PaddingGiven[2] = param == 3; break;
    case 154: row()->PaddingGiven[1] = param == 3; break;
    case 155: row()->PaddingGiven[3] = param == 3; break;
    case 156: row()->CellSpacingTw[0] = param; break;
    case 157: row()->CellSpacingTw[2] = param; break;
    case 158: row()->CellSpacingTw[1] = param; break;
    case 159: row()->CellSpacingTw[3] = param; break;
    case 160: row()->SpacingGiven[0] = param == 3; break;
    case 161: row()->SpacingGiven[2] = param == 3; break;
    case 162: row()->SpacingGiven[1] = param == 3; break;
    case 163: row()->SpacingGiven[3] = param == 3; break;
    // Percent widths are stored as negative numbers. The width and its unit can come in either
    // order: \trwWidth2500 and \trftsWidth2 give -2500 both ways. Cells follow the same rule
    // below.
    case 164: row()->PreferredWidth = row()->WidthInPercent ? -param : param; break;
    case 165:
      if (param == 2) {
        row()->WidthInPercent = true;
        row()->PreferredWidth = -std::abs(row()->PreferredWidth);
      } else if (param != 3) {
        row()->PreferredWidth = 0;
      }
      break;
    case 166:
      // The first cell of a merge, 1, is not turned into a continued one by a later word;
      // horizontal merging works alike.
      if (cell()->VertMerge != 1) cell()->VertMerge = static_cast<Byte>(param);
      break;
    case 167:
      if (cell()->HorzMerge != 1) cell()->HorzMerge = static_cast<Byte>(param);
      break;
    case 168: cell()->PreferredWidth = cell()->WidthInPercent ? -param : param; break;
    case 169:
      if (param == 2) {
        cell()->WidthInPercent = true;
        cell()->PreferredWidth = -std::abs(cell()->PreferredWidth);
      } else if (param != 3) {
        cell()->PreferredWidth = 0;
      }
      break;
    case 170:
      if (ColorAt(param, cell()->BackColor) && cell()->BackColor == rtf_AutoColor) cell()->BackColor = clNone;
      break;
    case 171: ColorAt(param, cell()->PatternColor); break;
    case 172: cell()->ShadingPct = param; break;
    case 173: cell()->VertAlign = static_cast<Byte>(param); break;
    case 174: {
      TRFRTFRowProperties* r = row();
      // \cellx comes last in the description of a cell. It gives the right edge and appends a
      // fresh cell for the words that follow; PendingCellAdded records that this last one is not
      // described yet.
      r->CurrentCell()->RightEdgeTw = param;
      r->Cells.push_back(std::make_unique<TRFRTFCellProperties>());
      r->PendingCellAdded = true;
      break;
    }
    case 175:
      s.BorderTarget = 2;
      row()->ActiveSide = static_cast<Byte>(param & 3);
      break;
    // The lines between rows and columns are not kept: no side belongs to target 4, so the border
    // words after them are dropped instead of changing the side set before.
    case 176: s.BorderTarget = 4; break;
    case 177:
      s.BorderTarget = 3;
      cell()->ActiveSide = static_cast<Byte>(param & 3);
      break;
    case 178: p.NoTableClose = true; break;
    case 180:
      // The richflow words give sizes directly, without a unit word, and mark the widths of the
      // row as exact.
      cell()->PreferredWidth = param;
      row()->ExactWidths = true;
      break;
    case 181:
      cell()->PreferredHeight = param;
      row()->ExactWidths = true;
      break;
    case 182:
      row()->PreferredWidth = param;
      row()->ExactWidths = true;
      break;
    case 184: p.PageBreakBefore = param != 0; break;
    case 185: SetSectionPageWord(sec, sec.PageWidthTw, param); break;
    case 186: SetSectionPageWord(sec, sec.PageHeightTw, param); break;
    case 187: SetSectionPageWord(sec, sec.LeftMarginTw, param); break;
    case 188: SetSectionPageWord(sec, sec.RightMarginTw, param); break;
    case 189: SetSectionPageWord(sec, sec.TopMarginTw, param); break;
    case 190: SetSectionPageWord(sec, sec.BottomMarginTw, param); break;
    case 191:
      sec.Landscape = true;
      sec.PageGiven = true;
      break;
    default: break;
  }
  return rtf_err_OK;
}

}  // namespace qz
