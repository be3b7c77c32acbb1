#include "platform/db/DB.h"

#include "platform/rtl/DateTime.h"

#include <cmath>

namespace qz {

void DatabaseError(const AnsiString& message, TComponent* component) {
  if (component && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

void DatabaseErrorFmt(const AnsiString& format, std::initializer_list<TVarRec> args, TComponent* component) {
  DatabaseError(Format(format, args), component);
}

bool IsBlobType(TFieldType type) {
  return (type >= ftBlob && type <= ftTypedBinary) || type == ftOraBlob || type == ftOraClob;
}

bool IsStringType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  TTimeStamp stamp{static_cast<Integer>(std::llround(std::fabs(value - std::trunc(value)) * MSecsPerDay)),
                   static_cast<Integer>(DateDelta + std::trunc(value))};
  if (stamp.Time == MSecsPerDay) {  // rounded up to the next midnight
    stamp.Time = 0;
    ++stamp.Date;
  }
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  double days = stamp.Date - DateDelta;
  double time = static_cast<double>(stamp.Time) / MSecsPerDay;
  return days < 0 ? days - time : days + time;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  double days = std::floor(msecs / MSecsPerDay);
  return {static_cast<Integer>(msecs - days * MSecsPerDay), static_cast<Integer>(days)};
}

}  // namespace qz
