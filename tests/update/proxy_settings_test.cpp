// Proxy values from the environment as the hidden proxy controls take them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "update/ProxySettings.h"

using zenta::ParseProxyValue;

namespace {

zenta::ProxySetting FromEnv(const std::map<std::string, std::string>& vars,
                            const char* scheme = "http", const char* host = "news.example.org") {
    return zenta::ProxyFromEnvironment(
        [&vars](const char* name) -> const char* {
            auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        },
        scheme, host);
}

}  // namespace

TEST(ProxyValue, HostPortForms) {
    auto p = ParseProxyValue("proxy.lan:3128", "http");
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.host, "proxy.lan");
    EXPECT_EQ(p.port, "3128");
    p = ParseProxyValue(" http://bob:s%40cret@proxy.lan:8000/ ", "http");
    EXPECT_EQ(p.host, "proxy.lan");
    EXPECT_EQ(p.port, "8000");
    EXPECT_EQ(p.user, "bob");
    EXPECT_EQ(p.password, "s@cret");
    EXPECT_FALSE(p.socks);
    p = ParseProxyValue("socks5://10.0.0.1:1080", "http");
    EXPECT_TRUE(p.socks);
    EXPECT_EQ(p.host, "10.0.0.1");
    p = ParseProxyValue("http://[::1]:3128", "http");
    EXPECT_EQ(p.host, "::1");
    EXPECT_EQ(p.port, "3128");
}

TEST(ProxyValue, MissingOrOddPortFallsBackTo8080) {
    auto p = ParseProxyValue("proxy.lan", "http");
    EXPECT_EQ(p.host, "proxy.lan");
    EXPECT_EQ(p.port, "");
    EXPECT_EQ(zenta::ProxyPortNumber(p.port), 8080);
    EXPECT_EQ(zenta::ProxyPortNumber("3128"), 3128);
    EXPECT_EQ(zenta::ProxyPortNumber(" 81 "), 81);
    for (const char* bad : {"", "80a", "0", "65536", "-1", "99999999999"}) {
        EXPECT_EQ(zenta::ProxyPortNumber(bad), 8080) << bad;
    }
}

TEST(ProxyValue, PerProtocolListTakesTheEntryOfTheScheme) {
    const char* list = "ftp=f:21;http=h.lan:3128;https=s.lan:3129";
    auto p = ParseProxyValue(list, "http");
    EXPECT_EQ(p.host, "h.lan");
    EXPECT_EQ(p.port, "3128");
    p = ParseProxyValue(list, "https");
    EXPECT_EQ(p.host, "s.lan");
    EXPECT_FALSE(ParseProxyValue("ftp=f:21", "http").found);
    EXPECT_FALSE(ParseProxyValue("   ", "http").found);
}

TEST(ProxyEnvironment, SchemeOrderAndExemptions) {
    auto p = FromEnv({{"HTTP_PROXY", "upper:1"}, {"http_proxy", "lower:2"}});
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.host, "lower");
    p = FromEnv({{"https_proxy", "s:3"}, {"all_proxy", "a:4"}});
    EXPECT_EQ(p.host, "a");
    p = FromEnv({{"https_proxy", "s:3"}, {"all_proxy", "a:4"}}, "https");
    EXPECT_EQ(p.host, "s");
    EXPECT_FALSE(FromEnv({}).found);
    EXPECT_FALSE(FromEnv({{"http_proxy", ""}}).found);
    // Exempt hosts: the values are read but not used.
    for (const char* list : {"*", "example.org", ".example.org", "*.example.org",
                             "localhost, news.example.org:80", "other NEWS.example.org"}) {
        p = FromEnv({{"http_proxy", "p:8"}, {"no_proxy", list}});
        EXPECT_TRUE(p.found) << list;
        EXPECT_FALSE(p.enabled) << list;
        EXPECT_EQ(p.host, "p");
    }
    for (const char* list : {"", "ample.org", "news.example.org.evil", "localhost,,"}) {
        EXPECT_TRUE(FromEnv({{"http_proxy", "p:8"}, {"NO_PROXY", list}}).enabled) << list;
    }
    EXPECT_FALSE(
        FromEnv({{"http_proxy", "p:8"}, {"no_proxy", "127.0.0.1"}}, "http", "127.0.0.1").enabled);
}
