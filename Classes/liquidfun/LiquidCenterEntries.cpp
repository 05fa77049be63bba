// The table of liquid scenes a node can show.
#include "liquidfun/LiquidCenterEntries.h"

#include "liquidfun/Faucet.h"

namespace zelframe {

const LiquidCenterEntry g_LiquidCenterEntries[] = {
    {"Faucet", &Faucet::Create},
};

const int g_totalEntries =
    static_cast<int>(sizeof(g_LiquidCenterEntries) / sizeof(g_LiquidCenterEntries[0]));

}  // namespace zelframe
