package raro.boundary;

import com.stridewell.flexora.bridge.NativeBridge;

import org.json.JSONException;
import org.json.JSONObject;

/**
 * A module for the boundary tests, on the receiver "echo-receiver": "echo" sends the parameters
 * back as "echoed" with the code points Java saw in "title"; "fromWorker" answers "workerSays"
 * from a thread of its own; "burst" sends "count" messages "tick" {"i": n} from a thread of its own.
 */
public final class Echo {
    private Echo() {
    }

    public static void initialize() {
        NativeBridge.register("echo-receiver", Echo::onMessage);
    }

    private static void onMessage(String method, JSONObject params) {
        try {
            switch (method) {
            case "echo":
                String title = params.optString("title");
                params.put("codePoints", title.codePointCount(0, title.length()));
                NativeBridge.send("echoed", params);
                break;
            case "fromWorker":
                startThread("echo-worker", () -> NativeBridge.send("workerSays", named(Thread.currentThread().getName())));
                break;
            case "burst":
                int count = params.optInt("count");
                startThread("echo-burst", () -> {
                    for (int i = 0; i < count; ++i) {
                        NativeBridge.sendParamsText("tick", "{\"i\":" + i + "}");
                    }
                });
                break;
            default:
                break;
            }
        } catch (JSONException cannotHappen) {
            throw new IllegalStateException(cannotHappen);
        }
    }

    private static JSONObject named(String thread) {
        try {
            return new JSONObject().put("javaThread", thread);
        } catch (JSONException cannotHappen) {
            throw new IllegalStateException(cannotHappen);
        }
    }

    private static void startThread(String name, Runnable body) {
        Thread thread = new Thread(body, name);
        thread.start();
    }
}
