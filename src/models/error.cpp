/*
 * Builds the empty-lookup error and separates error numbers that mean an unusable connection from
 * the rest.
 */
#include "models/error.hpp"

#include <errmsg.h>
#include <mysqld_error.h>

#include <stdexcept>

namespace models {

error make_no_row() {
    return error{0, no_row_message, true};
}

bool is_connection_error(const error& e) {
    switch (e.code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_SERVER_HANDSHAKE_ERR:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    // Code 0, which the program's own errors carry, ends here, so an empty lookup is not taken for
    // a broken connection.
    default:
        return false;
    }
}

void throw_exception_from_error(const error& e, const boost::source_location&) {
    throw std::runtime_error(e.message);
}

}  // namespace models
