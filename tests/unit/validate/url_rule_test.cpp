#include "validate_service/url_rule.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct url_case {
    std::string text;
    bool valid;
};

void PrintTo(const url_case& c, std::ostream* os) { *os << '"' << c.text << "\" -> " << c.valid; }

class UrlRule : public ::testing::TestWithParam<url_case> {};

TEST_P(UrlRule, Decides) { EXPECT_EQ(validate_service::IsUrl(GetParam().text), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(
    Passing, UrlRule,
    ::testing::Values(url_case{"x:/y#", true}, url_case{"http://example.com", true},
                      url_case{"HTTPS://Example.COM:8443/a/b?c=d", true}, url_case{"mailto:x@y", true},
                      url_case{"x:", true}, url_case{"a+b-c.d:opaque text", true},
                      url_case{"http://a:/", true},  // an empty port is allowed
                      url_case{"http://[::1]:8080/p", true}, url_case{"http://[fe80::1%25eth0]/", true},
                      url_case{"http://user:p%41ss@host/", true}, url_case{"ftp://h/a%20b/c d", true},
                      url_case{"http:///only/path", true}, url_case{"http://h/?q=%zz&r=%", true},
                      url_case{"http://\xe4\xbe\x8b.jp/", true}, url_case{"http://h/#%zz\x01", true}));

INSTANTIATE_TEST_SUITE_P(
    Failing, UrlRule,
    ::testing::Values(url_case{"", false}, url_case{"#x", false}, url_case{"example", false},
                      url_case{"/abs/path", false}, url_case{"//host/path", false}, url_case{":x", false},
                      url_case{"1http://x", false}, url_case{"ht_tp://x", false},
                      url_case{"http://a:b/", false}, url_case{"http://a:8o/", false},
                      url_case{"http://exa mple.com", false}, url_case{"http://[::1/", false},
                      url_case{"http://[::1]x/", false}, url_case{"http://h%41/", false},
                      url_case{"http://h%4/", false}, url_case{"http://us er@h/", false},
                      url_case{"http://u%zz@h/", false}, url_case{"http://h/a%zz", false},
                      url_case{"http://h/a%2", false}, url_case{"x:/y%", false}, url_case{"http://a\tb", false},
                      url_case{"http://h/\x7f", false}, url_case{"http://h/?q=\x01", false}));

}  // namespace
