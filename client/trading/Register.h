// The trading folder at start: what it gives the shell.
#pragma once

struct PartRegistry;

// The alarm object, the order desk, the trading settings, the alarm windows and editor, the
// conditional-order form and the triggered-conditions window.
void RegisterTrading(PartRegistry& parts);
