#pragma once
// A small HTTP server on 127.0.0.1 for the browser tests: fixed pages by path, a request
// log, and a path that hangs until the server stops.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalServer {
public:
    struct Page {
        Page(int status, std::string body, std::string contentType = "text/html; charset=utf-8",
             std::map<std::string, std::string> headers = {})
            : status(status),
              body(std::move(body)),
              contentType(std::move(contentType)),
              headers(std::move(headers)) {}
        int status;
        std::string body;
        std::string contentType;
        std::map<std::string, std::string> headers;
    };

    LocalServer() {
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res);
        });
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing before the accept loop runs: wait for it.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void set(const std::string& path, Page page) {
        std::lock_guard lock(mutex_);
        pages_.insert_or_assign(path, std::move(page));
    }
    void hang(const std::string& path) {
        std::lock_guard lock(mutex_);
        hanging_.push_back(path);
    }
    // Answers `path` only after `delay`.
    void slow(const std::string& path, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        delays_.insert_or_assign(path, delay);
    }
    // "METHOD path" per request, and the form fields of the last POST.
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::multimap<std::string, std::string> lastForm() const {
        std::lock_guard lock(mutex_);
        return lastForm_;
    }

private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        log_.push_back(req.method + " " + req.path);
        if (req.method == "POST") lastForm_ = req.params;
        for (const auto& path : hanging_) {
            if (path == req.path) {
                released_.wait(lock, [this] { return stopping_; });
                return;
            }
        }
        if (auto slow = delays_.find(req.path); slow != delays_.end())
            released_.wait_for(lock, slow->second, [this] { return stopping_; });
        auto it = pages_.find(req.path);
        if (it == pages_.end()) {
            res.status = 404;
            res.set_content("<html><body>not here</body></html>", "text/html");
            return;
        }
        res.status = it->second.status;
        for (const auto& [name, value] : it->second.headers) res.set_header(name, value);
        res.set_content(it->second.body, it->second.contentType.c_str());
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::map<std::string, Page> pages_;
    std::vector<std::string> hanging_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::vector<std::string> log_;
    std::multimap<std::string, std::string> lastForm_;
};
