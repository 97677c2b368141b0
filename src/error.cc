#include "error.h"

#include "os.h"
#include "quote.h"

void Error::pieces(PieceSink sink, void *context) const {
  if (what_ == nullptr)
    return;
  sink(context, what_);
  if (path_ == nullptr)
    return;
  sink(context, " ");
  showPath(path_, sink, context);
  sink(context, ": ");
  describeSystemFailure(code_, sink, context);
}

std::string Error::text() const {
  std::string text;
  pieces([](void *context,
            std::string_view piece) { static_cast<std::string *>(context)->append(piece); },
         &text);
  return text;
}
