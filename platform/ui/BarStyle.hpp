#pragma once

namespace plat {

// The look of a navigation bar, a toolbar or a search bar.
enum class BarStyle {
    Default = 0,
    Black = 1,
    BlackTranslucent = 2,
};

}
