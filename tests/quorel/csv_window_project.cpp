/*
 * Returns the CSV fixture's project through a plain function, without exposing the fixture's
 * header.
 */
#include "csv_window_project.h"

#include "csv/csv_fixture.h"

Json csv_window_project() {
    return csv_fixture::file();
}
