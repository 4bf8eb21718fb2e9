// What the object client puts on the wire, checked against plain loopback peers: the SigV4 signature
// (against AWS's published example and against an independent implementation of the algorithm), presigned
// addresses (against AWS's published example), the body hash, the encoding of keys in the path, and how
// long a dead or silent peer may hold a request.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <map>

#include "LoopbackPeers.h"
#include "TestFiles.h"
#include "TestProcess.h"
#include "framework/media/devnet/CurlHandles.h"
#include "framework/media/objectclient/FileDigest.h"
#include "framework/media/objectclient/ObjectAddress.h"
#include "framework/media/objectclient/ObjectClient.h"
#include "framework/media/objectclient/S3Signing.h"
#include "framework/media/objectclient/SignedRequest.h"

namespace {

using namespace CloudStorage;
using BcastTest::RandomBytes;
using BcastTest::WriteWholeFile;
using ObjectClientTest::CapturedRequest;
using ObjectClientTest::CCaptureServer;
using Clock = std::chrono::steady_clock;

std::string Hex(const unsigned char* data, std::size_t length) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        hex.push_back(kHex[data[i] >> 4]);
        hex.push_back(kHex[data[i] & 0x0F]);
    }
    return hex;
}

std::string Sha256Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}

std::string Hmac(const std::string& key, const std::string& data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &length);
    return std::string(reinterpret_cast<const char*>(mac), length);
}

// The parts of "AWS4-HMAC-SHA256 Credential=.., SignedHeaders=.., Signature=..".
std::map<std::string, std::string> AuthorizationParts(const std::string& authorization) {
    std::map<std::string, std::string> parts;
    std::size_t at = authorization.find(' ');
    parts["Algorithm"] = authorization.substr(0, at);
    while (at != std::string::npos) {
        std::size_t start = authorization.find_first_not_of(" ,", at);
        if (start == std::string::npos) {
            break;
        }
        std::size_t equals = authorization.find('=', start);
        std::size_t end = authorization.find(',', start);
        parts[authorization.substr(start, equals - start)] =
            authorization.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
        at = end;
    }
    return parts;
}

// SigV4 as AWS publishes it, computed from the request as the peer received it: the canonical request
// takes the path as sent (S3 encodes it once), the signed headers' trimmed values and the payload hash
// the request declares.
std::string IndependentSignature(const CapturedRequest& request, const std::string& secretKey) {
    auto parts = AuthorizationParts(request.Header("Authorization"));
    const std::string credential = parts["Credential"];  // key/date/region/service/aws4_request
    std::vector<std::string> scope;
    std::size_t start = 0;
    for (std::size_t slash; (slash = credential.find('/', start)) != std::string::npos; start = slash + 1) {
        scope.push_back(credential.substr(start, slash - start));
    }
    scope.push_back(credential.substr(start));
    if (scope.size() != 5) {
        return "malformed credential " + credential;
    }
    std::string path = request.target;
    std::string query;
    if (path.find('?') != std::string::npos) {
        query = path.substr(path.find('?') + 1);
        path.resize(path.find('?'));
    }
    std::string canonical = request.method + "\n" + path + "\n" + query + "\n";
    const std::string signedHeaders = parts["SignedHeaders"];
    start = 0;
    for (;;) {
        std::size_t end = signedHeaders.find(';', start);
        const std::string name =
            signedHeaders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        canonical += name + ":" + request.Header(name) + "\n";
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    canonical += "\n" + signedHeaders + "\n" + request.Header("x-amz-content-sha256");
    const std::string date = request.Header("x-amz-date");
    const std::string stringToSign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope[1] + "/" + scope[2] + "/" +
                                     scope[3] + "/" + scope[4] + "\n" + Sha256Hex(canonical);
    std::string key = Hmac("AWS4" + secretKey, scope[1]);
    key = Hmac(key, scope[2]);
    key = Hmac(key, scope[3]);
    key = Hmac(key, "aws4_request");
    const std::string signature = Hmac(key, stringToSign);
    return Hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
}

SStorageServerConfig LoopbackConfig(int port) {
    SStorageServerConfig config;
    config.ServerIp = "127.0.0.1";
    config.UploadPort = port;
    config.DownloadPort = port;
    config.PoolName = "media";
    config.AccessKey = "wire-access";
    config.SecretKey = "wire/secret+key";
    return config;
}

TEST(ObjectClientWire, LibcurlSigningReproducesAwsPublishedGetObjectExample) {
    // AWS's "GET Object" example (virtual-hosted style, Range bytes=0-9, 20130524T000000Z). The request is
    // sent to a capture listener in place of examplebucket.s3.amazonaws.com:80.
    CCaptureServer capture;
    ASSERT_TRUE(capture.Start());
    DevNet::EasyPtr easy(curl_easy_init());
    ASSERT_TRUE(easy);
    const std::string accessKey = "AKIAIOSFODNN7EXAMPLE";
    const std::string secretKey = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    ConfigureSigV4(easy.get(), accessKey, secretKey);
    DevNet::SlistPtr headers;
    AddPayloadHash(headers, kEmptyBodySha256);
    DevNet::AppendHeader(headers, "Range: bytes=0-9");
    DevNet::AppendHeader(headers, "x-amz-date: 20130524T000000Z");
    DevNet::SlistPtr connectTo;
    DevNet::AppendHeader(
        connectTo, ("examplebucket.s3.amazonaws.com:80:127.0.0.1:" + std::to_string(capture.Port())).c_str());
    curl_easy_setopt(easy.get(), CURLOPT_URL, "http://examplebucket.s3.amazonaws.com/test.txt");
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_CONNECT_TO, connectTo.get());
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 10L);
    ASSERT_EQ(curl_easy_perform(easy.get()), CURLE_OK);

    auto requests = capture.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const CapturedRequest& request = requests[0];
    EXPECT_EQ(request.target, "/test.txt");
    EXPECT_EQ(request.Header("Host"), "examplebucket.s3.amazonaws.com");
    auto parts = AuthorizationParts(request.Header("Authorization"));
    EXPECT_EQ(parts["Algorithm"], "AWS4-HMAC-SHA256");
    EXPECT_EQ(parts["Credential"], "AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request");
    EXPECT_EQ(parts["SignedHeaders"], "host;range;x-amz-content-sha256;x-amz-date");
    EXPECT_EQ(parts["Signature"], "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    // The checker used below agrees with AWS's answer on the same request.
    EXPECT_EQ(IndependentSignature(request, secretKey),
              "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

TEST(ObjectClientWire, PresignedAddressesReproduceAwsPublishedExampleAndRefuseBadExpiries) {
    // AWS's presigned URL example: GET examplebucket/test.txt over https, 20130524T000000Z, 86400 s.
    SPresignPlan plan;
    plan.https = true;
    plan.host = "examplebucket.s3.amazonaws.com";
    plan.port = 443;
    plan.path = "/test.txt";
    plan.accessKey = "AKIAIOSFODNN7EXAMPLE";
    plan.secretKey = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    plan.expirySeconds = 86400;
    plan.signedAt = 1369353600;  // 2013-05-24 00:00:00 UTC
    EXPECT_EQ(PresignUrl(plan),
              "https://examplebucket.s3.amazonaws.com:443/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
              "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
              "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
              "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");

    SCOPED_TRACE("the client's address: configured host and download port, path encoded, fresh date");
    SStorageServerConfig config = LoopbackConfig(18001);
    config.DownloadPort = 18002;
    CObjectClient client(config);
    std::string url;
    ASSERT_TRUE(client.PresignGetUrl("http://storage.example.invalid:9/media/talks/a b+c.wav", 600, url));
    const std::string prefix =
        "http://127.0.0.1:18002/media/talks/a%20b%2Bc.wav?X-Amz-Algorithm=AWS4-HMAC-SHA256"
        "&X-Amz-Credential=wire-access%2F";
    EXPECT_EQ(url.substr(0, prefix.size()), prefix) << url;
    EXPECT_NE(url.find("%2Fus-east-1%2Fs3%2Faws4_request&X-Amz-Date="), std::string::npos) << url;
    EXPECT_NE(url.find("&X-Amz-Expires=600&X-Amz-SignedHeaders=host&X-Amz-Signature="), std::string::npos)
        << url;
    EXPECT_EQ(url.size() - url.find("&X-Amz-Signature=") - 17, 64u) << "a hex SHA-256 signature";
    ASSERT_TRUE(client.PresignGetUrl("/other/x.wav", 604800, url));
    EXPECT_EQ(url.rfind("http://127.0.0.1:18002/other/x.wav?", 0), 0u) << url;

    for (int expiry : {0, -1, 604801}) {
        SCOPED_TRACE("expiry " + std::to_string(expiry));
        url = "unchanged";
        EXPECT_FALSE(client.PresignGetUrl("x.wav", expiry, url));
        int code = 0;
        std::string message;
        client.GetLastError(code, message);
        EXPECT_EQ(code, kObjectBadConfig) << message;
        EXPECT_NE(message.find("1..604800"), std::string::npos) << message;
        EXPECT_EQ(url, "unchanged");
    }
    int code = 0;
    std::string message;
    EXPECT_FALSE(client.PresignGetUrl("ftp://host/media/x.wav", 60, url));
    client.GetLastError(code, message);
    EXPECT_EQ(code, kObjectBadUrl) << message;
    config.SecretKey.clear();
    CObjectClient keyless(config);
    EXPECT_FALSE(keyless.PresignGetUrl("x.wav", 60, url));
    keyless.GetLastError(code, message);
    EXPECT_EQ(code, kObjectBadConfig) << message;
}

TEST(ObjectClientWire, ClientRequestsAreSignedOverTheirBodyHashAndEncodedPath) {
    CCaptureServer capture;
    ASSERT_TRUE(capture.Start());
    BcastTest::CTempDir dir("objectclient-wire");
    const SStorageServerConfig config = LoopbackConfig(capture.Port());
    CObjectClient client(config);
    ASSERT_TRUE(client.Init());

    const std::string data = RandomBytes(300 * 1024 + 7, 11);
    const std::string localPath = dir.File("upload.bin");
    WriteWholeFile(localPath, data);
    const std::string key = "live talk/\xC3\xBC+1 (b)~.wav";
    const std::string encodedPath = "/media/live%20talk/%C3%BC%2B1%20%28b%29~.wav";
    std::string url;
    ASSERT_TRUE(client.UploadFile(url, localPath, key));
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(capture.Port()) + encodedPath);

    // Only the path of a URL counts: the host and port in it are not where the object is fetched.
    ASSERT_TRUE(
        client.DownloadFile("https://elsewhere.invalid:1" + encodedPath + "?versionId=3", dir.File("a")));
    ASSERT_TRUE(client.DownloadFile("/media/" + key, dir.File("b")));
    ASSERT_TRUE(client.DownloadFile(key, dir.File("c")));

    auto requests = capture.Requests();
    ASSERT_EQ(requests.size(), 5u);
    {
        SCOPED_TRACE("HEAD of the pool at Init");
        EXPECT_EQ(requests[0].method, "HEAD");
        EXPECT_EQ(requests[0].target, "/media");
        EXPECT_EQ(requests[0].Header("x-amz-content-sha256"), Sha256Hex(""));
    }
    {
        SCOPED_TRACE("PUT of the file");
        const CapturedRequest& put = requests[1];
        EXPECT_EQ(put.method, "PUT");
        EXPECT_EQ(put.target, encodedPath);
        EXPECT_EQ(put.Header("Content-Length"), std::to_string(data.size()));
        EXPECT_TRUE(put.body == data) << "the body differs from the file";
        EXPECT_EQ(put.Header("x-amz-content-sha256"), Sha256Hex(data));
    }
    for (std::size_t i = 2; i < 5; ++i) {
        SCOPED_TRACE("GET #" + std::to_string(i - 1));
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].target, encodedPath);
        EXPECT_EQ(requests[i].Header("Host"), "127.0.0.1:" + std::to_string(capture.Port()));
    }
    for (const CapturedRequest& request : requests) {
        SCOPED_TRACE(request.method + " " + request.target);
        auto parts = AuthorizationParts(request.Header("Authorization"));
        EXPECT_EQ(parts["Credential"].substr(0, config.AccessKey.size() + 1), config.AccessKey + "/");
        EXPECT_NE(parts["SignedHeaders"].find("x-amz-content-sha256"), std::string::npos);
        EXPECT_EQ(parts["Signature"], IndependentSignature(request, config.SecretKey));
        EXPECT_NE(parts["Signature"], IndependentSignature(request, config.SecretKey + "x"));
    }
}

TEST(ObjectClientWire, ObjectAddressesAreReadAsDocumented) {
    struct Case {
        const char* address;
        bool ok;
        const char* pool;
        const char* key;
    };
    const Case cases[] = {
        {"http://10.0.0.5:9000/broadcast/prompt/bell%20one.wav", true, "broadcast", "prompt/bell one.wav"},
        {"HTTPS://store/pool-media/a%2Bb.mp3?X-Amz-Date=1#top", true, "pool-media", "a+b.mp3"},
        {"/broadcast/rec/a%20b.wav", true, "broadcast", "rec/a%20b.wav"},
        {"rec/2024 05 01.wav", true, "default", "rec/2024 05 01.wav"},
        {"http://store:9000/broadcast", false, "", ""},
        {"http://store:9000", false, "", ""},
        {"/broadcast/", false, "", ""},
        {"ftp://store/broadcast/a.wav", false, "", ""},
        {"http://store/broadcast/a%2", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        SObjectName name;
        std::string why;
        ASSERT_EQ(ParseObjectName(c.address, "default", name, why), c.ok) << why;
        if (c.ok) {
            EXPECT_EQ(name.pool, c.pool);
            EXPECT_EQ(name.key, c.key);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
    EXPECT_EQ(ObjectUrl(ServerBase(true, "fd00::5", 443), "pool", "a/b c"),
              "https://[fd00::5]:443/pool/a/b%20c");
}

TEST(ObjectClientWire, DeadAndSilentPeersEndRequestsInBoundedTime) {
    {
        SCOPED_TRACE("nothing listens on the port");
        CObjectClient client(LoopbackConfig(ObjectClientTest::ClosedPort()));
        const auto start = Clock::now();
        EXPECT_FALSE(client.Init());
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
        int code = 0;
        std::string message;
        client.GetLastError(code, message);
        EXPECT_EQ(code, kObjectConnect) << message;
        EXPECT_NE(message.find("HEAD http://127.0.0.1:"), std::string::npos) << message;
    }
    {
        SCOPED_TRACE("the host name does not resolve");
        SStorageServerConfig config = LoopbackConfig(9000);
        config.ServerIp = "object-store.invalid";
        CObjectClient client(config);
        EXPECT_FALSE(client.Init());
        int code = 0;
        std::string message;
        client.GetLastError(code, message);
        EXPECT_EQ(code, kObjectConnect) << message;
    }
    {
        SCOPED_TRACE("the peer accepts and never answers");
        ObjectClientTest::CSilentListener silent;
        ASSERT_TRUE(silent.Start());
        CObjectClient client(LoopbackConfig(silent.Port()));
        const auto start = Clock::now();
        EXPECT_FALSE(client.Init());
        const auto elapsed = Clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::seconds(kStallSeconds - 1));
        EXPECT_LT(elapsed, std::chrono::seconds(kStallSeconds + 10));
        int code = 0;
        std::string message;
        client.GetLastError(code, message);
        EXPECT_EQ(code, kObjectTransfer) << message;
    }
}

}  // namespace
