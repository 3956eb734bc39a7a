# Sourced by the benchmark scripts: a private nginx on a free loopback port serving OUT/www.
#   start_nginx OUT [EXTRA]   sets PORT; EXTRA goes inside the server block (e.g. a location).
# The caller's EXIT trap stops it: kill "$(cat OUT/nginx.pid)".
start_nginx() {
  local out=$1 extra=${2:-}
  PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  mkdir -p "$out/www" "$out/tmp"
  cat > "$out/nginx.conf" <<CONF
daemon on; master_process off; worker_processes 1;
pid $out/nginx.pid; error_log $out/error.log;
events { worker_connections 1024; }
http {
  access_log off; sendfile on; tcp_nopush on;
  client_body_temp_path $out/tmp; proxy_temp_path $out/tmp; fastcgi_temp_path $out/tmp;
  uwsgi_temp_path $out/tmp; scgi_temp_path $out/tmp;
  server { listen 127.0.0.1:$PORT; root $out/www; $extra }
}
CONF
  nginx -c "$out/nginx.conf" -p "$out"
  sleep 0.5
}
