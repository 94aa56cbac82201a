#pragma once

#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewController.hpp"

namespace plat {

// A screen whose view is one table, with the controller as the table's data
// source and delegate. Subclasses answer the data-source methods; with none
// answered the table is empty.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableView::Style style = TableView::Style::Plain, std::optional<std::string> interfaceName = std::nullopt);
    std::string className() const override { return "UITableViewController"; }

    // Loads the view when there is none yet.
    std::shared_ptr<TableView> tableView();
    void setTableView(std::shared_ptr<TableView> tableView);
    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
    void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelectionOnViewWillAppear = clears; }
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);

    void loadView() override;
    // The first appearance loads the table's data; each one clears the
    // selection unless told not to.
    void viewWillAppear(bool animated) override;

    int numberOfRowsInSection(TableView&, int) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override { return nullptr; }

private:
    TableView::Style m_style;
    bool m_clearsSelectionOnViewWillAppear { true };
    bool m_editing { false };
    bool m_hasAppeared { false };
};

}
