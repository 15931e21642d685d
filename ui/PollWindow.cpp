/*
 * Adapts the exchange window TfmExchange to the PollWindow interface. Its modal run goes through
 * Prompts::Exec rather than calling the dialog directly.
 */
#include "ui/PollWindow.h"

#include "exchange/window/FExchange.h"
#include "ui/Prompts.h"

namespace {

class ExchangeWindow final : public PollWindow {
public:
    explicit ExchangeWindow(Prompts& prompts) : m_prompts(prompts) {}
    void AddDev(TDev& dev) override { m_window.AddDev(dev); }
    int Exec() override { return m_prompts.Exec(m_window); }

private:
    Prompts& m_prompts;
    // Created with the adapter and destroyed with it, so each command gets a fresh window.
    TfmExchange m_window;
};

} // namespace

std::unique_ptr<PollWindow> MakeExchangeWindow(Prompts& prompts) {
    return std::make_unique<ExchangeWindow>(prompts);
}
