#include "agent/answer_budget.h"

#include "fernwire/call/call_context.h"

namespace korvane {

Result<AnswerBudget::Lease> AnswerBudget::Reserve(const Context& ctx, size_t bytes) {
  if (bytes <= small_) return Lease();

  const bool granted = freed_.Await(used_, ctx, [&](size_t& used) {
    if (used > 0 && used + bytes > total_) return false;
    used += bytes;
    return true;
  });
  if (!granted) return *fernwire::contextError(ctx);

  return Lease(this, [bytes](AnswerBudget* budget) {
    // Waking a crowd can take long. If new answers could start meanwhile, the threads of finished
    // ones would gather here without limit.
    const auto used = budget->used_.Lock();
    *used -= bytes;
    budget->freed_.NotifyAll();
  });
}

}  // namespace korvane
