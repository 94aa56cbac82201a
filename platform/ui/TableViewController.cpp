/*
 * Builds a controller whose view is a table. loadView either defers to the base class for a named
 * interface or makes a table the size of the main screen, with the controller itself as data
 * source and delegate. The first viewWillAppear reloads the table and later ones only drop the
 * selection. setEditing keeps its own flag in step with the table's.
 */
#include "platform/ui/TableViewController.hpp"

#include "platform/ui/Screen.hpp"

namespace plat {

TableViewController::TableViewController(TableView::Style style, std::optional<std::string> interfaceName)
    : ViewController(std::move(interfaceName))
    , m_style(style)
{
}

std::shared_ptr<TableView> TableViewController::tableView()
{
    // Empty when the current view is not a TableView.
    return std::dynamic_pointer_cast<TableView>(view());
}

void TableViewController::setTableView(std::shared_ptr<TableView> tableView)
{
    setView(std::move(tableView));
}

void TableViewController::loadView()
{
    if (interfaceName()) {
        ViewController::loadView();
        return;
    }
    auto table = std::make_shared<TableView>(Screen::mainScreen().bounds(), m_style);
    table->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    // weak_from_this is empty unless the controller is owned by a shared_ptr; in that case the
    // table gets no data source or delegate.
    if (auto self = std::static_pointer_cast<TableViewController>(weak_from_this().lock())) {
        table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    }
    setView(table);
}

void TableViewController::viewWillAppear(bool animated)
{
    auto table = tableView();
    if (!table)
        return;
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        table->reloadData();
    }
    if (m_clearsSelectionOnViewWillAppear) {
        if (auto selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*selected, animated);
    }
}

void TableViewController::setEditing(bool editing, bool animated)
{
    m_editing = editing;
    if (auto table = tableView())
        table->setEditing(editing, animated);
}

}
