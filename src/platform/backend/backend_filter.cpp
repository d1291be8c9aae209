/*
 * Maps filter operators to their query-string spelling and back through one table, so a new
 * operator needs a single row there to work both ways.
 */
#include "platform/backend/backend_filter.h"

namespace {
struct OpName {
  BackendFilter::Op op;
  const char *text;
};
constexpr OpName kOps[] = {
    {BackendFilter::Op::Eq, "eq"}, {BackendFilter::Op::Neq, "neq"},
    {BackendFilter::Op::Gt, "gt"}, {BackendFilter::Op::Gte, "gte"},
    {BackendFilter::Op::Lt, "lt"}, {BackendFilter::Op::Lte, "lte"},
    {BackendFilter::Op::In, "in"}, {BackendFilter::Op::Is, "is"},
};
} // namespace

QString BackendFilter::opText(Op op) {
  for (const auto &o : kOps)
    if (o.op == op) return QString::fromLatin1(o.text);
  return {};
}

// Matches exactly and by case: "EQ" gives nullopt.
std::optional<BackendFilter::Op> BackendFilter::opFromText(const QString &text) {
  for (const auto &o : kOps)
    if (text == QLatin1String(o.text)) return o.op;
  return std::nullopt;
}
