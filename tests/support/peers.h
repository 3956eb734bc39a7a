#pragma once
// Local network peers for tests, all on 127.0.0.1 and each owned (started and stopped) by the
// test that creates it: web servers, HTTP and SOCKS proxies, FTP servers, and a scripted HTTP
// server for misbehaving replies.

#include "tests/support/ftp_peer.h"            // FtpPeer (pyftpdlib), VsftpdPeer
#include "tests/support/hostile_peers.h"       // HostileHttpPeer: unusual and hostile servers
#include "tests/support/nginx_peer.h"          // NginxPeer: ranges, rate-limited folder, https
#include "tests/support/process.h"             // TempDir, FreePort, Process, RunCommand
#include "tests/support/recording_ftp_peer.h"  // RecordingFtpPeer: every command received
#include "tests/support/scripted_http.h"       // ScriptedHttpServer, Request, Reply, handlers
#include "tests/support/socks4_server.h"       // Socks4Server: in-process SOCKS4 and SOCKS4A
#include "tests/support/socks_peer.h"          // DantePeer, MicrosocksPeer, SocksPeer
#include "tests/support/squid_peer.h"          // SquidPeer: HTTP proxy, CONNECT, ftp://, auth
