#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvel::bench {

// One run of the real service (`korvelholsvc /CONSOLE`) in its own directory, with its
// settings file, key file and the stand-in child beside it, and one directory pair.
class ServiceRun {
 public:
  // binDir holds korvelholsvc and tarnex.exe; dir is made afresh. Unless launch is false, the
  // service is started and has said so before the constructor returns.
  ServiceRun(const std::string& binDir, const std::string& dir, const std::string& keyFile,
             const std::string& extraSettings, bool launch = true);
  ~ServiceRun();
  ServiceRun(const ServiceRun&) = delete;
  ServiceRun& operator=(const ServiceRun&) = delete;

  // Starts the service; AwaitStarted waits until it has said so.
  void Launch();
  void AwaitStarted() const;

  pid_t pid() const { return pid_; }
  std::string link() const { return dir_ + "/link/"; }
  std::string response() const { return dir_ + "/response/"; }

  // CPU time the service has used (user and system, children not included), seconds.
  double CpuSeconds() const;
  // Its resident memory, KiB.
  long ResidentKiB() const;

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// The client's side against one service: drops requests with their markers and waits for
// the published markers through inotify, so it notices them at once without polling.
class Client {
 public:
  explicit Client(const ServiceRun& service);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void Drop(const std::string& name, const std::string& text);
  // Waits until `count` more response markers have appeared (limit in seconds); false when
  // the limit passed first. With collect, each answer is read and removed with its marker as
  // soon as the marker appears, as a client does. With arrivals, the time each marker was
  // seen is added to it.
  bool AwaitMarkers(int count, int limitSeconds, bool collect = false,
                    std::vector<std::chrono::steady_clock::time_point>* arrivals = nullptr);
  // Reads and removes the response and its marker.
  void Collect(const std::string& name);
  // Removes every response and marker left.
  void CollectAll();

 private:
  std::string link_;
  std::string response_;
  int inotify_ = -1;
};

}  // namespace korvel::bench
