// Stream-to-stream compression over zlib: the module's data are deflated at the fastest level in zlib
// framing; inflating accepts zlib, gzip and raw deflate data and passes anything else through unchanged.
#pragma once

#include "platform/rtl/Exceptions.h"

namespace qz {

class TStream;

QZ_DECLARE_EXCEPTION(EZlibError, Exception);
QZ_DECLARE_EXCEPTION(ECompressionError, EZlibError);
QZ_DECLARE_EXCEPTION(EDecompressionError, EZlibError);

enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };
enum TZStreamType { zsZLib, zsGZip, zsRaw };

// The code when it is not negative, else ECompressionError / EDecompressionError "error".
int ZCompressCheck(int code);
int ZDecompressCheck(int code);

// Deflates the source from its position to its end, appending to the target at its position.
void CompressStreamEx(TStream& source, TStream& target, TZCompressionLevel level, TZStreamType framing);
// Deflates the whole source at the fastest level in zlib framing; the target is rewound. A failure
// raises and leaves the target cut back to where the output began.
void CompressStream(TStream& source, TStream& target);
// Inflates the whole source into the target and returns true; data that do not inflate are copied
// unchanged (a memory stream target is replaced by them) and give false. The target is rewound.
bool DecompressOrCopyStream(TStream& source, TStream& target);

}  // namespace qz
