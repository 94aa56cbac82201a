#pragma once

#include "platform/ui/IndexPath.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {

class TableView;
class TableViewCell;

// Supplies a table's sections, rows and cells.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    // Must answer a cell; dequeue one by its reuse identifier first.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooterInSection(TableView&, int) { return std::nullopt; }
};

}
